#include <gtest/gtest.h>

#include "audio/ProcessEnd.h"
#include "audio/RecordingManager.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/Space.h"
#include "model/SpaceObject.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "support/MessagePump.h"
#include "support/StallingDisk.h"
#include "support/WavHeaderCheck.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/resource.h>

namespace
{
struct WavInfo
{
    int channels = 0, bits = 0;
    double rate = 0.0;
    juce::int64 frames = -1;
    juce::AudioBuffer<float> samples;
};

WavInfo readWav (const juce::File& file)
{
    WavInfo info;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return info;

    info.channels = (int) reader->numChannels;
    info.bits = (int) reader->bitsPerSample;
    info.rate = reader->sampleRate;
    info.frames = reader->lengthInSamples;
    info.samples.setSize (info.channels, (int) info.frames);
    reader->read (&info.samples, 0, (int) info.frames, 0, true, true);
    return info;
}

juce::AudioBuffer<float> constantBlock (int channels, int numSamples, float left, float right)
{
    juce::AudioBuffer<float> block (channels, numSamples);
    block.clear();
    for (int i = 0; i < numSamples; ++i)
    {
        block.setSample (0, i, left);
        if (channels > 1)
            block.setSample (1, i, right);
    }
    return block;
}

/** Stops the take and waits until its files are complete: the take as it is told. */
RecordingManager::FinishedTake finishTake (RecordingManager& recorder)
{
    RecordingManager::FinishedTake finished;
    recorder.onTakeFinished = [&finished] (const RecordingManager::FinishedTake& take) { finished = take; };
    const auto folder = recorder.stopRecording();
    EXPECT_TRUE (recorder.waitForUnfinishedTakes());
    recorder.onTakeFinished = nullptr;
    EXPECT_EQ (finished.folder, folder);
    return finished;
}

/** Hands blocks of 512 to the playing object and silence to every other, as the engine does,
    each block at its own level, at most half the FIFOs' room before the drain has emptied them:
    however little time the drain gets, a block is lost only when memory cannot hold it. Returns
    once the drain has taken every block. */
void recordBlocks (RecordingManager& recorder, const juce::String& playing, int numBlocks)
{
    const auto waitForTheDrain = [&recorder] {
        for (int waited = 0; recorder.getFramesWaitingInFifos() > 0 && waited < 60000; ++waited)
            juce::Thread::sleep (1);
    };

    constexpr int n = 512;
    juce::AudioBuffer<float> block (2, n);
    for (int index = 0; index < numBlocks; ++index)
    {
        if (index % (RecordingManager::fifoSamples / n / 2) == 0)
            waitForTheDrain();

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), (float) (index % 200 + 1) / 256.0f, n);
        recorder.writeObject (playing, block, n);
        recorder.advanceInactiveWriters (n);
    }
    waitForTheDrain(); // every block has met the state the disk was in
}

/** The frames of a file made by recordBlocks that hold their block's level, and those that hold
    silence, in ranges; anything else is a failure. */
std::vector<std::pair<juce::int64, bool>> levelsInPlace (const WavInfo& wav)
{
    std::vector<std::pair<juce::int64, bool>> runs; // start of each run, and whether it is silent
    for (int i = 0; i < (int) wav.frames; ++i)
    {
        const auto sample = wav.samples.getSample (0, i);
        const bool silent = sample == 0.0f;
        if (! silent && std::abs (sample - (float) ((i / 512) % 200 + 1) / 256.0f) > 1.0e-6f)
        {
            ADD_FAILURE() << "frame " << i << " holds " << sample;
            return {};
        }
        if (runs.empty() || runs.back().second != silent)
            runs.push_back ({ i, silent });
    }
    return runs;
}

class RecordingManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A unique name: ctest runs these tests as parallel processes, which would race for a
        // "next free" name.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TolvoRecording_" + juce::Uuid().toString());
        // Missing parents are created with the folder.
        settings.setValue ("recordingDir", root.getChildFile ("not/yet/there").getFullPathName());
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File root;
    juce::PropertySet settings;
};
} // namespace

TEST (RecordingNames, FileNamesPerObject)
{
    // clang-format off
    const std::vector<RecordingManager::ObjectInfo> objects {
        { "11111111aaaa", "Kick" },     { "22222222bbbb", "Lead" },     { "33333333cccc", "Lead" },
        { "44444444dddd", "a:b?c" },    { "55555555eeee", "Bass/Low" }, { "66666666ffff", "" },
        { "77777777aaaa", "a/b" },      { "88888888bbbb", "a|b" },      { "99999999cccc", "Lead_22222222" },
    };
    const juce::StringArray expected { "Kick.wav",      "Lead_22222222.wav", "Lead_33333333.wav",
                                       "a_b_c.wav",     "Bass_Low.wav",      "Untitled.wav",
                                       "a_b.wav",       "a_b_2.wav",         "Lead_22222222_2.wav" };
    // clang-format on

    EXPECT_EQ (RecordingManager::makeFileNames (objects), expected);

    EXPECT_EQ (RecordingManager::makeFileNames ({ { "0123456789", "" }, { "abcdefghij", "" } }),
               juce::StringArray ({ "Untitled_01234567.wav", "Untitled_abcdefgh.wav" }));
}

TEST (RecordingNames, BaseFolderIsTheSettingOrTheDocumentsFolder)
{
    EXPECT_EQ (RecordingManager::getBaseFolder ({}),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Tolvo Recordings"));
    EXPECT_EQ (RecordingManager::getBaseFolder ("/tmp/somewhere/else"), juce::File ("/tmp/somewhere/else"));
}

TEST (RecordingNames, CollectsEveryObjectThatCanSoundInDocumentOrder)
{
    juce::UndoManager undo;
    Composition composition (undo);
    auto first = composition.getSpaceState (0).getChildWithName (IDs::objects);
    auto second = Space::createDefault ("Two", juce::Colours::red);
    composition.addSpace (second, 1);

    first.appendChild (SpaceObject::createDefault ("Kick", SpaceObjectType::WaveLooper), nullptr);
    first.appendChild (SpaceObject::createDefault ("Route", SpaceObjectType::Path), nullptr);
    first.appendChild (SpaceObject::createDefault ("Seq", SpaceObjectType::StepSequencer), nullptr);
    second.getChildWithName (IDs::objects).appendChild (SpaceObject::createDefault ("Cloud", SpaceObjectType::GrainCloud), nullptr);

    const auto objects = RecordingManager::collectObjects (composition.getState());
    ASSERT_EQ (objects.size(), 3u);
    EXPECT_EQ (objects[0].name, "Kick");
    EXPECT_EQ (objects[1].name, "Seq");
    EXPECT_EQ (objects[2].name, "Cloud");
    EXPECT_EQ (objects[0].uuid, first.getChild (0)[IDs::uuid].toString());
}

TEST_F (RecordingManagerTest, MixFileIs24BitStereoAtTheGivenRateWithMonoBlocksOnBothChannels)
{
    RecordingManager recorder (&settings);
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Mix, 96000.0, {}, error)) << error;
    EXPECT_TRUE (recorder.isRecordingActive());
    EXPECT_EQ (recorder.getMode(), RecordingManager::Mix);

    const auto folder = finishTake (recorder).folder; // an empty recording, then a real one
    EXPECT_TRUE (folder.getChildFile ("Mix.wav").existsAsFile());

    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Mix, 96000.0, {}, error)) << error;
    recorder.writeMix (constantBlock (2, 300, 0.25f, -0.5f), 300);
    recorder.writeMix (constantBlock (1, 200, 0.125f, 0.0f), 200);
    recorder.writeObject ("anything", constantBlock (2, 100, 1.0f, 1.0f), 100); // no per-object files
    const auto second = finishTake (recorder).folder;
    EXPECT_NE (second, folder);
    EXPECT_TRUE (second.getFileName().startsWith ("Session_"));
    EXPECT_EQ (second.getParentDirectory(), root.getChildFile ("not/yet/there"));

    const auto wav = readWav (second.getChildFile ("Mix.wav"));
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.bits, 24);
    EXPECT_EQ (wav.rate, 96000.0);
    ASSERT_EQ (wav.frames, 500);
    EXPECT_NEAR (wav.samples.getSample (0, 10), 0.25f, 1.0e-6);
    EXPECT_NEAR (wav.samples.getSample (1, 10), -0.5f, 1.0e-6);
    EXPECT_NEAR (wav.samples.getSample (0, 400), 0.125f, 1.0e-6);
    EXPECT_NEAR (wav.samples.getSample (1, 400), 0.125f, 1.0e-6);
    EXPECT_EQ (second.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (RecordingManagerTest, StemsStayAlignedWhateverEachObjectGetsPerBlock)
{
    RecordingManager recorder (&settings);
    const std::vector<RecordingManager::ObjectInfo> objects { { "aaaa1111", "Playing" },
                                                              { "bbbb2222", "Muted" },
                                                              { "cccc3333", "Elsewhere" } };

    // Idle: every write does nothing.
    recorder.writeObject ("aaaa1111", constantBlock (2, 64, 1.0f, 1.0f), 64);
    recorder.advanceInactiveWriters (64);

    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Multitrack, 48000.0, objects, error)) << error;
    EXPECT_EQ (recorder.getMode(), RecordingManager::Multitrack);

    juce::int64 total = 0;
    for (int n : { 512, 441, 20000, 7 })
    {
        const auto block = constantBlock (2, n, 0.5f, -0.25f);
        recorder.writeObject ("aaaa1111", block, n);
        recorder.writeObject ("aaaa1111", block, n); // a second hand-over in one block is dropped
        recorder.writeObjectSilence ("bbbb2222", n); // muted: silence (20000 goes in 8192-chunks)
        recorder.writeObject ("dddd4444", block, n); // added after the start: not recorded
        recorder.advanceInactiveWriters (n);         // the other space's object gets silence
        total += n;
    }
    // The recording ends in the middle of a block: the files that missed it get it as silence.
    recorder.writeObject ("aaaa1111", constantBlock (2, 100, 0.5f, -0.25f), 100);
    total += 100;

    const auto folder = finishTake (recorder).folder;
    EXPECT_FALSE (recorder.isRecordingActive());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3);

    for (const auto& [name, level] : { std::pair { "Playing.wav", 0.5f }, std::pair { "Muted.wav", 0.0f },
                                       std::pair { "Elsewhere.wav", 0.0f } })
    {
        const auto wav = readWav (folder.getChildFile (name));
        EXPECT_EQ (wav.channels, 2) << name;
        EXPECT_EQ (wav.bits, 24) << name;
        EXPECT_EQ (wav.rate, 48000.0) << name;
        ASSERT_EQ (wav.frames, total) << name;
        EXPECT_NEAR (wav.samples.getMagnitude (0, 0, (int) total), level, 1.0e-6) << name;
        EXPECT_NEAR (wav.samples.getSample (0, 20500), level, 1.0e-6) << name;
    }
}

TEST_F (RecordingManagerTest, AudioThreadWritesAllocateNothingAndTakeNoLock)
{
    RecordingManager recorder (&settings);
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Multitrack, 48000.0,
                                            { { "aaaa1111", "One" }, { "bbbb2222", "Two" } }, error))
        << error;
    const auto block = constantBlock (2, 512, 0.1f, 0.1f);
    const juce::String uuid ("aaaa1111"), other ("bbbb2222");

    ScopedAllocationCounter allocations;
    ScopedLockCounter locks;
    for (int i = 0; i < 20; ++i)
    {
        recorder.writeObject (uuid, block, 512);
        recorder.writeObjectSilence (other, 512);
        recorder.advanceInactiveWriters (512);
        recorder.writeMix (block, 512);
    }
    EXPECT_EQ (allocations.count(), 0);
    if (ScopedLockCounter::isAvailable())
    {
        EXPECT_EQ (locks.count(), 0);
    }
    recorder.stopRecording();
}

TEST_F (RecordingManagerTest, EmptyObjectListRecordsIntoAnEmptyFolder)
{
    RecordingManager recorder (&settings);
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Multitrack, 48000.0, {}, error)) << error;
    recorder.advanceInactiveWriters (512);
    const auto folder = finishTake (recorder).folder;
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (recorder.stopRecording(), folder); // nothing recording: the last folder
}

TEST_F (RecordingManagerTest, ErrorsLeaveTheRecorderAsItWas)
{
    RecordingManager recorder (&settings);
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Mix, 48000.0, {}, error)) << error;
    recorder.writeMix (constantBlock (2, 10, 0.5f, 0.5f), 10);

    EXPECT_FALSE (recorder.prepareRecording (RecordingManager::Multitrack, 44100.0, { { "u", "x" } }, error));
    EXPECT_EQ (error, "Already recording.");
    EXPECT_TRUE (recorder.isRecordingActive());
    recorder.writeMix (constantBlock (2, 10, 0.5f, 0.5f), 10);
    const auto folder = finishTake (recorder).folder;
    EXPECT_EQ (readWav (folder.getChildFile ("Mix.wav")).frames, 20);

    // A recording folder that is a regular file cannot hold a folder.
    const auto blocker = root.getChildFile ("plain-file");
    ASSERT_TRUE (blocker.create().wasOk());
    juce::PropertySet fileSetting;
    fileSetting.setValue ("recordingDir", blocker.getFullPathName());
    RecordingManager blocked (&fileSetting);

    error.clear();
    EXPECT_FALSE (blocked.prepareRecording (RecordingManager::Mix, 48000.0, {}, error));
    EXPECT_TRUE (error.startsWith ("Could not create session directory: " + blocker.getFullPathName() + "/Session_"))
        << error;
    EXPECT_FALSE (blocked.isRecordingActive());
}

TEST_F (RecordingManagerTest, RecordingsWithinOneSecondGetFoldersOfTheirOwn)
{
    // Occupy this second's folder name and the next two, so the recorder must add a suffix.
    const auto base = root.getChildFile ("not/yet/there");
    const auto now = juce::Time::getCurrentTime();
    for (int s = 0; s < 3; ++s)
        ASSERT_TRUE (base.getChildFile ((now + juce::RelativeTime::seconds (s)).formatted ("Session_%Y-%m-%d_%H-%M-%S"))
                         .createDirectory()
                         .wasOk());

    RecordingManager recorder (&settings);
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Mix, 48000.0, {}, error)) << error;
    const auto first = finishTake (recorder).folder;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Mix, 48000.0, {}, error)) << error;
    const auto second = finishTake (recorder).folder;

    EXPECT_TRUE (first.getFileName().endsWith ("_2")) << first.getFileName();
    EXPECT_NE (first, second);
    EXPECT_TRUE (first.getChildFile ("Mix.wav").existsAsFile());
    EXPECT_TRUE (second.getChildFile ("Mix.wav").existsAsFile());
}

TEST_F (RecordingManagerTest, StopWhileAnotherThreadWritesEndsWithWholeAlignedBlocks)
{
    RecordingManager recorder (&settings);
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Multitrack, 48000.0,
                                            { { "aaaa1111", "Writer" }, { "bbbb2222", "Silent" } }, error))
        << error;

    std::atomic<bool> stopped { false };
    std::atomic<int> blocks { 0 }, blocksAfterStop { 0 };
    constexpr int n = 256;
    // A block that does not fit its FIFO becomes silence in its file, and the thread that empties
    // the FIFOs may get no time at all on a loaded machine: before the stop, no more blocks are
    // given than the FIFOs hold.
    constexpr int mostBeforeStop = RecordingManager::fifoSamples / n - 1;

    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, n);
        for (int index = 1; blocksAfterStop < 50; ++index)
        {
            // With the FIFOs possibly full, it waits for the stop.
            while (index > mostBeforeStop && ! stopped)
                std::this_thread::yield();

            // Each block carries its own level, so a torn block would show.
            const auto level = (float) (index % 200) / 256.0f;
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), level, n);
            recorder.writeObject ("aaaa1111", block, n);
            recorder.advanceInactiveWriters (n);
            ++blocks;
            if (stopped)
                ++blocksAfterStop;
            // Faster than real time, so the stop most likely comes while it writes.
            juce::Thread::sleep (1);
        }
    });

    // The stop comes once some blocks are in, however slowly the thread began.
    while (blocks < 20)
        std::this_thread::yield();
    const auto folder = recorder.stopRecording();
    stopped = true;
    audio.join();
    ASSERT_TRUE (recorder.waitForUnfinishedTakes());

    const auto writer = readWav (folder.getChildFile ("Writer.wav"));
    const auto silent = readWav (folder.getChildFile ("Silent.wav"));
    ASSERT_GT (writer.frames, 0);
    EXPECT_EQ (writer.frames, silent.frames);
    EXPECT_EQ (writer.frames % n, 0);

    for (int start = 0; start + n <= (int) writer.frames; start += n)
    {
        const auto first = writer.samples.getSample (0, start);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (writer.samples.getSample (1, start + i), first) << "block at " << start;
    }
}

TEST_F (RecordingManagerTest, IndependentReaderAgreesWithTheHeader)
{
    const auto soxi = juce::File ("/usr/bin/soxi");
    if (! soxi.existsAsFile())
        GTEST_SKIP() << "soxi (Debian package sox) is not installed";

    RecordingManager recorder (&settings);
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Mix, 44100.0, {}, error)) << error;
    for (int i = 0; i < 10; ++i)
        recorder.writeMix (constantBlock (2, 441, 0.3f, -0.3f), 441);
    const auto file = finishTake (recorder).folder.getChildFile ("Mix.wav");

    const auto ask = [&] (const char* option) {
        juce::ChildProcess process;
        EXPECT_TRUE (process.start (juce::StringArray { soxi.getFullPathName(), option, file.getFullPathName() }));
        const auto output = process.readAllProcessOutput().trim();
        // Reaped, not left a zombie for the tests that count this process's children.
        EXPECT_TRUE (process.waitForProcessToFinish (60000));
        return output;
    };
    EXPECT_EQ (ask ("-r"), "44100");
    EXPECT_EQ (ask ("-c"), "2");
    EXPECT_EQ (ask ("-b"), "24");
    EXPECT_EQ (ask ("-s"), "4410");
    EXPECT_EQ (ask ("-e"), "Signed Integer PCM");
}

namespace
{
const std::vector<RecordingManager::ObjectInfo> playingAndSilent { { "aaaa1111", "Playing" }, { "bbbb2222", "Silent" } };

/** A multitrack take of "Playing" ("aaaa1111") and "Silent" whose blocks all come while the disk
    takes nothing; the disk goes on only once a write waits on it. Gives the take as it is told. */
RecordingManager::FinishedTake recordOnAStalledDisk (RecordingManager& recorder, int blocks)
{
    StallingDisk disk;
    recorder.setOpenStreamForTesting (disk.opener());
    juce::String error;
    if (! recorder.prepareRecording (RecordingManager::Multitrack, 48000.0, playingAndSilent, error))
    {
        ADD_FAILURE() << error;
        return {};
    }

    disk.hold();
    recordBlocks (recorder, "aaaa1111", blocks);
    EXPECT_TRUE (disk.waitForAStalledWrite());
    disk.release();
    recorder.setOpenStreamForTesting ({});
    return finishTake (recorder);
}

/** Both files of a take of recordBlocks, complete and as long as each other: the playing one's
    frames in place, the silent one silent. */
void expectCompleteTake (const juce::File& folder, juce::int64 frames)
{
    for (const auto* name : { "Playing.wav", "Silent.wav" })
    {
        juce::int64 framesInHeader = -1;
        EXPECT_EQ (wavcheck::headerProblem (folder.getChildFile (name), framesInHeader), "") << name;
        EXPECT_EQ (framesInHeader, frames) << name;
    }
    EXPECT_EQ (levelsInPlace (readWav (folder.getChildFile ("Playing.wav"))), (std::vector<std::pair<juce::int64, bool>> { { 0, false } }));
    const auto silent = readWav (folder.getChildFile ("Silent.wav"));
    EXPECT_EQ (silent.samples.getMagnitude (0, (int) silent.frames), 0.0f);
}
} // namespace

TEST_F (RecordingManagerTest, ADiskThatStallsFarLongerThanTheFifoLosesNothing)
{
    // Six FIFOs' worth, 8 s at 48 kHz.
    RecordingManager recorder (&settings);
    constexpr int blocks = 6 * RecordingManager::fifoSamples / 512;
    const auto take = recordOnAStalledDisk (recorder, blocks);
    EXPECT_TRUE (take.lostAudio.empty());
    EXPECT_TRUE (take.describeLostAudio().isEmpty());
    expectCompleteTake (take.folder, blocks * 512);
}

TEST_F (RecordingManagerTest, WhatMemoryCannotHoldIsSilenceInItsPlaceAndToldAtStop)
{
    // Room for three pieces: silence needs none.
    RecordingManager recorder (&settings);
    recorder.setMemoryBudgetForTesting (3 * 2 * TakeWriter::pieceFrames * (juce::int64) sizeof (float));
    constexpr int blocks = 6 * TakeWriter::pieceFrames / 512;
    const auto take = recordOnAStalledDisk (recorder, blocks);
    const auto& folder = take.folder;

    // What was kept, and silence where the rest was, at its own place: the files stay aligned.
    constexpr juce::int64 kept = 3 * TakeWriter::pieceFrames;
    const auto playing = readWav (folder.getChildFile ("Playing.wav"));
    EXPECT_EQ (playing.frames, blocks * 512);
    EXPECT_EQ (readWav (folder.getChildFile ("Silent.wav")).frames, blocks * 512);
    EXPECT_EQ (levelsInPlace (playing), (std::vector<std::pair<juce::int64, bool>> { { 0, false }, { kept, true } }));

    const auto& lost = take.lostAudio;
    ASSERT_EQ (lost.size(), 1u);
    EXPECT_EQ (lost[0].fileName, "Playing.wav");
    EXPECT_EQ (lost[0].start, kept);
    EXPECT_EQ (lost[0].length, blocks * 512 - kept);
    EXPECT_FALSE (lost[0].notWritten);
    EXPECT_TRUE (take.describeLostAudio().contains ("\n0:01.024 to 0:02.048 (1.0 s): Playing.wav")) << take.describeLostAudio();

    // The next take starts with nothing lost.
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Mix, 48000.0, {}, error)) << error;
    EXPECT_TRUE (finishTake (recorder).lostAudio.empty());
}

TEST_F (RecordingManagerTest, StopWaitsOnNoDiskAndANewTakeFinishesBesideAnEarlierOneThatStalls)
{
    StallingDisk disk; // outlives the recorder, whose takes write through it
    RecordingManager recorder (&settings);
    std::vector<RecordingManager::FinishedTake> told;
    recorder.onTakeFinished = [&told] (const RecordingManager::FinishedTake& take) { told.push_back (take); };
    recorder.setOpenStreamForTesting (disk.opener());

    // The first take's blocks all wait in memory when it stops.
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Multitrack, 48000.0, playingAndSilent, error)) << error;
    disk.hold();
    constexpr int blocks = 2 * RecordingManager::fifoSamples / 512;
    recordBlocks (recorder, "aaaa1111", blocks);
    ASSERT_TRUE (disk.waitForAStalledWrite());

    const StallingDisk::Rescue rescue (disk, 10000);
    const auto stopAt = juce::Time::getMillisecondCounter();
    const auto first = recorder.stopRecording();
    EXPECT_LT (juce::Time::getMillisecondCounter() - stopAt, 2000u) << "Stop waited on the disk";
    EXPECT_FALSE (recorder.isRecordingActive());

    auto left = recorder.getUnfinishedTakes();
    EXPECT_EQ (left.folders, juce::Array<juce::File> { first });
    EXPECT_GE (left.bytesToWrite, (juce::int64) blocks * 512 * 2 * 6 - 2 * 32768) << "the blocks that wait in memory";

    // A second take on a disk that runs: it starts, records and is told complete, while the
    // first still waits.
    recorder.setOpenStreamForTesting ({});
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Multitrack, 48000.0, playingAndSilent, error)) << error;
    recordBlocks (recorder, "aaaa1111", 100);
    const auto second = recorder.stopRecording();
    ASSERT_NE (second, first);
    ASSERT_TRUE (pumpMessagesUntil ([&told] { return ! told.empty(); }, 20000));
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0].folder, second);
    expectCompleteTake (second, 100 * 512);
    EXPECT_EQ (recorder.getUnfinishedTakes().folders, juce::Array<juce::File> { first });

    // The disk goes on: the first take is told once, whole, its files complete and aligned.
    disk.release();
    ASSERT_TRUE (pumpMessagesUntil ([&told] { return told.size() == 2; }, 20000));
    EXPECT_EQ (told[1].folder, first);
    EXPECT_TRUE (told[1].lostAudio.empty());
    expectCompleteTake (first, blocks * 512);
    EXPECT_TRUE (recorder.getUnfinishedTakes().folders.isEmpty());
    EXPECT_TRUE (recorder.waitForUnfinishedTakes());
    EXPECT_EQ (told.size(), 2u);
}

TEST_F (RecordingManagerTest, ARecorderThatGoesWhileTheDiskStallsLeavesItsTakeWithHeadersForWhatReachedTheDisk)
{
    StallingDisk disk; // outlives the take left behind
    ProcessEnd processEnd;
    auto recorder = std::make_unique<RecordingManager> (&settings, &processEnd);
    recorder->onTakeFinished = [] (const RecordingManager::FinishedTake&) { ADD_FAILURE() << "a take left unfinished was told"; };
    recorder->setOpenStreamForTesting (disk.opener());
    juce::String error;
    ASSERT_TRUE (recorder->prepareRecording (RecordingManager::Multitrack, 48000.0, playingAndSilent, error)) << error;

    // Part of the take reaches the disk, then the disk takes nothing more.
    recordBlocks (*recorder, "aaaa1111", 200);
    const auto playingFile = [this] {
        return root.getChildFile ("not/yet/there").findChildFiles (juce::File::findFiles, true, "Playing.wav")[0];
    };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return playingFile().getSize() > 100000; }, 20000));
    disk.hold();
    recordBlocks (*recorder, "aaaa1111", 200);
    ASSERT_TRUE (disk.waitForAStalledWrite());
    const auto folder = recorder->stopRecording();

    // The recorder goes once the disk has taken nothing for a while, not once the disk goes on.
    {
        const StallingDisk::Rescue rescue (disk, 10000);
        const auto goneAt = juce::Time::getMillisecondCounter();
        recorder.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - goneAt, RecordingManager::noProgressMs + 4000) << "the recorder waited on the disk";
    }

    // The take is left running, and its files hold what reached the disk, with complete headers.
    ASSERT_TRUE (processEnd.waitForWrites (10000));
    EXPECT_EQ (processEnd.closeWhatLetGo(), 1);
    juce::int64 frames = -1;
    for (const auto* name : { "Playing.wav", "Silent.wav" })
        EXPECT_EQ (wavcheck::headerProblem (folder.getChildFile (name), frames), "") << name;
    const auto playing = readWav (folder.getChildFile ("Playing.wav"));
    EXPECT_GT (playing.frames, 100000 / 6 - 1000);
    EXPECT_EQ (levelsInPlace (playing), (std::vector<std::pair<juce::int64, bool>> { { 0, false } }));

    // The disk goes on: the take ends on its own, whole.
    disk.release();
    ASSERT_TRUE (pumpMessagesUntil ([&processEnd] { return processEnd.closeWhatLetGo() == 0; }, 20000));
    expectCompleteTake (folder, 400 * 512);
}

TEST_F (RecordingManagerTest, ATakeCopiedWhileItRecordsReadsUpToAMomentBeforeTheCopy)
{
    // What a crash, a forced quit or a power cut would leave: the files as they are on the disk.
    RecordingManager recorder (&settings);
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Multitrack, 48000.0, playingAndSilent, error)) << error;

    // Three seconds in real time.
    constexpr int blocks = 3 * 48000 / 512;
    const auto startedAt = juce::Time::getMillisecondCounterHiRes();
    juce::AudioBuffer<float> block (2, 512);
    for (int index = 0; index < blocks; ++index)
    {
        block.clear();
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), (float) (index % 200 + 1) / 256.0f, 512);
        recorder.writeObject ("aaaa1111", block, 512);
        recorder.advanceInactiveWriters (512);
        const auto due = startedAt + (index + 1) * 512 * 1000.0 / 48000.0;
        while (juce::Time::getMillisecondCounterHiRes() < due)
            juce::Thread::sleep (1);
    }

    const auto folder = root.getChildFile ("not/yet/there").findChildFiles (juce::File::findDirectories, false)[0];
    const juce::TemporaryFile copy (".wav");
    for (const auto* name : { "Playing.wav", "Silent.wav" })
    {
        ASSERT_TRUE (folder.getChildFile (name).copyFileTo (copy.getFile())) << name;
        const auto wav = readWav (copy.getFile());
        EXPECT_GE (wav.frames, (blocks - 2 * 48000 / 512) * 512) << name;
        if (juce::String (name) == "Playing.wav")
        {
            EXPECT_EQ (levelsInPlace (wav), (std::vector<std::pair<juce::int64, bool>> { { 0, false } }));
        }
    }
    expectCompleteTake (finishTake (recorder).folder, blocks * 512);
}

namespace
{
/** A disk that fills: no file of this process grows beyond `bytes` while it lives, as a full
    disk refuses them, a write cut short included. */
struct FullDisk
{
    explicit FullDisk (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &before);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limit = before;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FullDisk()
    {
        setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit before {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST_F (RecordingManagerTest, ADiskThatFillsIsToldAsItRefusesAndTheFileAndTheReportSayExactlyWhatItHolds)
{
    RecordingManager recorder (&settings);
    juce::StringArray notices;
    recorder.onDiskNotice = [&notices] (const juce::String& notice) { notices.add (notice); };
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Multitrack, 48000.0, playingAndSilent, error)) << error;

    // Both files fill the disk partway through a block and a buffer: what the disk took is not
    // what the writer handed it.
    constexpr rlim_t room = 300001;
    constexpr int blocks = 200;
    {
        const FullDisk full (room);
        recordBlocks (recorder, "aaaa1111", blocks);
        ASSERT_TRUE (pumpMessagesUntil ([&recorder] { return recorder.getDiskState().refused.size() == 2; }, 20000));
        ASSERT_TRUE (pumpMessagesUntil ([&notices] { return notices.joinIntoString ("\n").contains ("\"Silent.wav\" holds no audio")
                                                            && notices.joinIntoString ("\n").contains ("\"Playing.wav\" holds no audio"); },
                                        5000));
    }

    const auto take = finishTake (recorder);
    ASSERT_EQ (take.lostAudio.size(), 2u);
    for (const auto& lost : take.lostAudio)
    {
        const auto file = take.folder.getChildFile (lost.fileName);
        juce::int64 frames = -1;
        EXPECT_EQ (wavcheck::headerProblem (file, frames), "") << lost.fileName;
        EXPECT_LT ((juce::int64) room - file.getSize(), 6) << lost.fileName << ": the disk had room for more";
        EXPECT_EQ (readWav (file).frames, frames) << lost.fileName;

        // Lost from the first frame the file does not hold to the take's end, and told so.
        EXPECT_TRUE (lost.notWritten) << lost.fileName;
        EXPECT_EQ (lost.start, frames) << lost.fileName;
        EXPECT_EQ (lost.start + lost.length, blocks * 512) << lost.fileName;
        EXPECT_TRUE (notices.joinIntoString ("\n").contains ("The disk refused to write the recording (it may be full): \"" + lost.fileName
                                                             + "\" holds no audio from " + TakeNotices::time (frames, 48000.0) + " on."))
            << notices.joinIntoString ("\n");
    }
    EXPECT_EQ (levelsInPlace (readWav (take.folder.getChildFile ("Playing.wav"))), (std::vector<std::pair<juce::int64, bool>> { { 0, false } }));
}
