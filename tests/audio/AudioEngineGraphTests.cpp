/*
 * Drives an AudioEngine through an EngineScene and checks how tree edits, space switches and
 * transport commands show up in its object chains. A typical test adds nodes to a space, has the
 * space observed so that the engine builds a chain for an object, then edits the nodes or calls
 * setters and reads the result back from the chain or an info query. Properties set before the
 * space is observed or the node appended belong to the build; later ones arrive as edits. The
 * device is stepped block by block, so block counts stand for exact times. Observing again
 * rebuilds the chains, so chain pointers are fetched anew afterwards.
 */
#include "EngineScene.h"

#include <gtest/gtest.h>

#include <functional>

using namespace enginetest;

// Walks one scene through the cases that decide between a crossfade and an immediate switch:
// device not started, device running, a switch during a fade, a time of 0, a time above the limit,
// and a device stop. The steps build on each other, since the space left active by one is the one
// that fades in the next.
TEST (AudioEngineGraph, SpaceSwitchFadesOnlyWithARunningDeviceAndATime)
{
    EngineScene scene;
    auto second = scene.addSpace();
    // The last argument picks the space. With one object in the first and two in the second, the
    // counts tell which space is active and which is fading: 1 active with 2 fading means the
    // first has just replaced the second.
    scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f, {}, 0);
    scene.addObject (SpaceObjectType::StepSequencer, 0.5f, 0.5f, 0.5f, {}, 1);
    scene.addObject (SpaceObjectType::GrainCloud, 0.5f, 0.5f, 0.5f, {}, 1);

    // Before the device starts: at once.
    scene.engine.observeSpace (scene.space());
    scene.engine.observeSpace (second);
    // The switch away from the first space leaves nothing fading, although no crossfade time was
    // set to 0: without a running device there are no blocks to carry a fade.
    EXPECT_FALSE (scene.engine.isCrossfadeActive());
    EXPECT_EQ (scene.engine.getNumFadingChains(), 0);
    EXPECT_EQ (scene.engine.getNumChains(), 2);

    scene.device.start();
    scene.engine.observeSpace (scene.space());
    EXPECT_TRUE (scene.engine.isCrossfadeActive());
    EXPECT_EQ (scene.engine.getNumFadingChains(), 2);
    EXPECT_EQ (scene.engine.getNumChains(), 1);

    // A second switch while fading drops the older fading space at once.
    scene.engine.observeSpace (second);
    EXPECT_TRUE (scene.engine.isCrossfadeActive());
    // Only the first space's single chain is left fading. Had the older fade been kept as well,
    // the second space's two chains would bring the count to 3.
    EXPECT_EQ (scene.engine.getNumFadingChains(), 1);

    scene.engine.setCrossfadeTime (-1.0f); // stored as 0: at once
    scene.engine.observeSpace (scene.space());
    EXPECT_FALSE (scene.engine.isCrossfadeActive());
    EXPECT_EQ (scene.engine.getNumFadingChains(), 0);

    // Above 10 s the time is held at 10: the fade ends in the block that passes 10 s.
    scene.engine.setCrossfadeTime (12.0f);
    scene.engine.observeSpace (second);
    // 10 s at 48 kHz are 480000 frames. 937 blocks of 512 make 479744, still short of that; block
    // 938 reaches 480256 and passes it. A time of 12 s taken as given would still be fading there.
    scene.device.render (937);
    EXPECT_TRUE (scene.engine.isCrossfadeActive());
    scene.device.render (1);
    EXPECT_FALSE (scene.engine.isCrossfadeActive());

    // Stopping the device drops a fading space.
    scene.engine.setCrossfadeTime (0.3f);
    scene.engine.observeSpace (scene.space());
    EXPECT_EQ (scene.engine.getNumFadingChains(), 2);
    // No block is rendered between this stop and the checks, so the fading chains have to go in
    // the stop itself and not in a later audio callback.
    scene.device.stop();
    EXPECT_EQ (scene.engine.getNumFadingChains(), 0);
    EXPECT_FALSE (scene.engine.isCrossfadeActive());
}

// Loading a session observes an empty space, clears the objects and then observes the new space.
// The chain of the old space, still fading after the first step, must be gone by the end, while
// the new space still gets its fade-in.
TEST (AudioEngineGraph, SessionLoadStopsTheOldSpaceAndFadesTheNewOneIn)
{
    EngineScene scene;
    scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.0f, scene.dcFile());
    scene.startPlaying();

    // Observing an invalid tree leaves no active space, but the old one keeps fading as in any
    // other switch. That makes the count of 1 the starting point which the next two calls bring to
    // 0.
    scene.engine.observeSpace ({});
    EXPECT_EQ (scene.engine.getNumFadingChains(), 1);
    scene.engine.removeAllObjects();
    scene.engine.observeSpace (scene.space());
    EXPECT_EQ (scene.engine.getNumFadingChains(), 0); // no audible fade of the old session
    EXPECT_TRUE (scene.engine.isCrossfadeActive());   // the new one fades in

    scene.device.renderBlock (kBlock);
    // The last sample of the block is taken because a fade-in has risen furthest there. It must be
    // above zero, so the new space sounds, yet below a tenth of the settled level of 0.2 times the
    // limiter's gain, so it did not start at full level.
    const float firstBlock = scene.device.lastBlock().getSample (0, kBlock - 1);
    EXPECT_GT (firstBlock, 0.0f);
    EXPECT_LT (firstBlock, 0.2f * kLimiterGain * 0.1f);
}

// Chains are found by uuid, so two nodes with the same uuid share one entry and the later node
// wins it. The scene holds three nodes but ends with two chains: one for the shared uuid and one
// for the path.
TEST (AudioEngineGraph, LaterObjectOfADuplicateUuidCountsAndPathsHaveNoSource)
{
    EngineScene scene;
    auto first = scene.addObject (SpaceObjectType::WaveLooper, 0.1f, 0.5f, 0.5f);
    auto second = SpaceObject::createDefault ("Copy", SpaceObjectType::GrainCloud);
    second.setProperty (IDs::uuid, first[IDs::uuid], nullptr);
    scene.objects().appendChild (second, nullptr);
    auto path = scene.addPath ({ { 0, 0.0f, 0.0f, 0.0f } });
    scene.engine.observeSpace (scene.space());

    ASSERT_EQ (scene.engine.getNumChains(), 2);
    const auto* chain = scene.engine.getChain (EngineScene::uuidOf (first));
    ASSERT_NE (chain, nullptr);
    // A grain cloud under the shared uuid shows that the second node made the chain, since the
    // first is a wave looper.
    EXPECT_NE (chain->grainCloud, nullptr);

    // Edits of the earlier node do not reach the later one's chain.
    first.setProperty (IDs::grainDensity, 3, nullptr);
    // 8 is the density the cloud was built with. The edit went to the first node, whose uuid leads
    // to this very chain, so an edit matched by uuid alone would have set it to 3.
    EXPECT_EQ (chain->grainCloud->getGrainDensity(), 8);
    second.setProperty (IDs::grainDensity, 3, nullptr);
    EXPECT_EQ (chain->grainCloud->getGrainDensity(), 3);

    const auto* pathChain = scene.engine.getChain (EngineScene::uuidOf (path));
    ASSERT_NE (pathChain, nullptr);
    // A path is no sound source, so its chain has neither a source nor a spatial stage, yet it
    // does have a modulated position. Code that walks the chains must allow for the null pointers.
    EXPECT_EQ (pathChain->source, nullptr);
    EXPECT_EQ (pathChain->spatial, nullptr);
    EXPECT_NE (pathChain->modulatedPosition, nullptr);

    float bands[SpectrumAnalyser::numBands];
    EXPECT_FALSE (scene.engine.getSpectrumData (EngineScene::uuidOf (path), bands));
    // The spectrum query answers false both for a chain without a source and for a uuid that has
    // no chain, so a caller needs no check of its own before asking.
    EXPECT_FALSE (scene.engine.getSpectrumData ("nobody", bands));
}

TEST (AudioEngineGraph, FilesOfEveryFormatAreDecodedWhole)
{
    EngineScene scene;
    // The two channels hold different constant levels, so a mix can be told from a copy of one
    // channel: the average is (0.2 + 0.6) / 2 = 0.4, while either channel alone would give 0.2 or
    // 0.6.
    const auto stereo = TestAudioFiles::make (2, 4800, [] (int c, int) { return c == 0 ? 0.2f : 0.6f; });

    for (const auto* format : { "wav", "aiff", "flac", "ogg" })
    {
        SCOPED_TRACE (format);
        const auto file = scene.files.write (juce::String ("stereo-") + format, format, stereo);
        auto looper = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f, file);
        auto cloud = scene.addObject (SpaceObjectType::GrainCloud, 0.5f, 0.5f, 0.5f, file);
        scene.engine.observeSpace (scene.space());

        const auto* looperChain = scene.engine.getChain (EngineScene::uuidOf (looper));
        ASSERT_NE (looperChain, nullptr);
        // The count may be off by two frames, as the same check serves lossy and lossless formats
        // alike.
        EXPECT_NEAR (looperChain->looper->getNumSampleFrames(), 4800, 2);

        // A grain cloud gets the channels' average.
        const auto* cloudChain = scene.engine.getChain (EngineScene::uuidOf (cloud));
        ASSERT_NE (cloudChain, nullptr);
        const auto peaks = cloudChain->grainCloud->getWaveformPeaks();
        ASSERT_EQ (peaks.size(), 256u);
        // Entry 128 of the 256 peaks lies in the middle of the file, away from its edges, where a
        // lossy codec may ring. The tolerance of 0.01 covers coding error in the steady part.
        EXPECT_NEAR (peaks[128], 0.4f, 0.01f);

        // Clears the space so that the next format is observed with its own two objects only.
        scene.objects().removeAllChildren (nullptr);
    }
}

// A file that can't be loaded must leave the sample already in the looper as it was, whether it
// comes through loadFileForObject or through an edit of the node. The 4800 frames of the first
// file serve as the mark that nothing was replaced.
TEST (AudioEngineGraph, FilesTooLargeToHoldAreRefusedLikeUnreadableOnes)
{
    EngineScene scene;
    auto object = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f, scene.dcFile (0.2f, 1, 0.1));
    scene.engine.observeSpace (scene.space());
    const auto uuid = EngineScene::uuidOf (object);
    ASSERT_EQ (scene.engine.getChain (uuid)->looper->getNumSampleFrames(), 4800);

    // WAV headers whose data chunk claims more than the file holds: 8-bit mono with more
    // frames than an int counts, and 16-bit stereo beyond the memory cap.
    const auto header = [] (int channels, int bits, juce::uint32 dataBytes) {
        // Builds a 44-byte PCM header followed by 64 zero bytes. The claimed data size therefore
        // has nothing to do with the real size of the file, and a reader that allocates from the
        // header would ask for gigabytes.
        juce::MemoryOutputStream out;
        const int blockAlign = channels * bits / 8;
        out.write ("RIFF", 4);
        out.writeInt ((int) dataBytes);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt (48000);
        out.writeInt (48000 * blockAlign);
        out.writeShort ((short) blockAlign);
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
        for (int i = 0; i < 64; ++i)
            out.writeByte (0);
        return out.getMemoryBlock();
    };

    for (const auto& [channels, bits] : { std::pair { 1, 8 }, std::pair { 2, 16 } })
    {
        // 0xfffffff0 is 4294967280 bytes. At one byte per frame that is as many frames, more than
        // the 2147483647 an int can count; at four bytes per frame it is 1073741820, which fits an
        // int, so only the memory cap can refuse it.
        const auto block = header (channels, bits, 0xfffffff0u);
        const auto file = scene.files.writeBytes ("huge" + juce::String (channels) + ".wav", block.getData(), block.getSize());

        scene.engine.loadFileForObject (uuid, file);
        EXPECT_EQ (scene.engine.getChain (uuid)->looper->getNumSampleFrames(), 4800) << channels << " channels";

        // The same file again, this time by way of the node's property. It also leaves the node
        // naming a file that can't be loaded, which the rebuild at the end of the test relies on.
        object.setProperty (IDs::audioFile, file.getFullPathName(), nullptr);
        EXPECT_EQ (scene.engine.getChain (uuid)->looper->getNumSampleFrames(), 4800);
    }

    scene.engine.loadFileForObject (uuid, scene.files.getFolder().getChildFile ("missing.wav"));
    EXPECT_EQ (scene.engine.getChain (uuid)->looper->getNumSampleFrames(), 4800);

    // A fresh space with such a file: the source simply has no sample.
    scene.engine.observeSpace (scene.space());
    // Observing the same space again builds new chains from the nodes. The old looper's 4800
    // frames are not carried over, and the file the node now names gives none.
    EXPECT_EQ (scene.engine.getChain (uuid)->looper->getNumSampleFrames(), 0);
}

// Stored values pass through the limits of their source when a chain is built. Several are out of
// range or malformed on purpose, so the expected numbers are the limits and defaults and not what
// was stored.
TEST (AudioEngineGraph, StoredSourceSettingsAreAppliedOnBuild)
{
    EngineScene scene;
    auto looper = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f);
    looper.setProperty (IDs::playbackRate, -0.5, nullptr);
    looper.setProperty (IDs::loopStart, 0.25, nullptr);
    // Without the property the looper must fall back to looping, which differs from what a plain
    // conversion of an absent value to bool would give.
    looper.removeProperty (IDs::looping, nullptr);
    auto seq = scene.addObject (SpaceObjectType::StepSequencer, 0.5f, 0.5f, 0.5f);
    seq.setProperty (IDs::stepPattern, "1100", nullptr);
    seq.setProperty (IDs::numSteps, 4, nullptr);
    seq.setProperty (IDs::stepPitches, "0,,7", nullptr);
    seq.setProperty (IDs::seqOctaveTranspose, 5, nullptr);
    seq.setProperty (IDs::seqAttack, 5.0, nullptr);
    auto cloud = scene.addObject (SpaceObjectType::GrainCloud, 0.5f, 0.5f, 0.5f);
    cloud.setProperty (IDs::grainDensity, 100, nullptr);
    cloud.setProperty (IDs::grainPitch, 0.1, nullptr);
    scene.engine.observeSpace (scene.space());

    const auto* l = scene.engine.getChain (EngineScene::uuidOf (looper))->looper;
    EXPECT_EQ (l->getPlaybackRate(), 1.0); // a rate of 0 or below is not applied on build
    EXPECT_EQ (l->getLoopStart(), 0.25);
    EXPECT_TRUE (l->isLooping());

    AudioEngine::StepSequencerInfo info;
    ASSERT_TRUE (scene.engine.getStepSequencerInfo (EngineScene::uuidOf (seq), info));
    EXPECT_EQ (info.numSteps, 4);
    EXPECT_EQ (info.pattern, (std::vector<bool> { true, true, false, false }));
    // The text "0,,7" has an empty second entry, which reads as 0, and names three pitches for
    // four steps, so the fourth is filled with 0 as well.
    EXPECT_EQ (info.pitches, (std::vector<double> { 0.0, 0.0, 7.0, 0.0 }));
    const auto* s = scene.engine.getChain (EngineScene::uuidOf (seq))->sequencer;
    // The stored 5 is held as 12, and the stored attack of 5.0 is held at 2.0.
    EXPECT_EQ (s->getTranspose(), 12);
    EXPECT_EQ (s->getAttack(), 2.0);

    AudioEngine::GranularInfo grains;
    ASSERT_TRUE (scene.engine.getGranularInfo (EngineScene::uuidOf (cloud), grains));
    // The stored density of 100 is held at 64, and further down the stored pitch of 0.1 is raised
    // to 0.25, the lower end.
    EXPECT_EQ (grains.density, 64);
    EXPECT_FALSE (grains.isPlaying);
    EXPECT_TRUE (grains.grains.empty());
    EXPECT_EQ (scene.engine.getChain (EngineScene::uuidOf (cloud))->grainCloud->getGrainPitch(), 0.25f);

    // Edits pass any rate on (the looper keeps it within -2..2).
    looper.setProperty (IDs::playbackRate, -0.75, nullptr);
    EXPECT_EQ (l->getPlaybackRate(), -0.75);
}

// Calls aimed at the wrong kind of object, at a path or at an unknown uuid have to pass without
// effect. Queries answer false in those cases, and a looper without a sample counts as having no
// waveform.
TEST (AudioEngineGraph, SettersAndQueriesOnlyReachTheirKind)
{
    EngineScene scene;
    auto looper = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f);
    auto seq = scene.addObject (SpaceObjectType::StepSequencer, 0.5f, 0.5f, 0.5f);
    auto path = scene.addPath ({});
    scene.engine.observeSpace (scene.space());
    const auto looperUuid = EngineScene::uuidOf (looper);

    // Five calls that match nothing: a sequencer setting for a looper, a tempo for a path and for
    // an unknown uuid, a loop end for a sequencer, and a trigger for a path without a source. The
    // sequencer's 8 steps afterwards are its default.
    scene.engine.setObjectNumSteps (looperUuid, 3);
    scene.engine.setObjectSeqTempo (EngineScene::uuidOf (path), 90.0);
    scene.engine.setObjectSeqTempo ("nobody", 90.0);
    scene.engine.setObjectLoopEnd (EngineScene::uuidOf (seq), 0.5);
    scene.engine.triggerObject (EngineScene::uuidOf (path));

    AudioEngine::StepSequencerInfo info;
    EXPECT_FALSE (scene.engine.getStepSequencerInfo (looperUuid, info));
    ASSERT_TRUE (scene.engine.getStepSequencerInfo (EngineScene::uuidOf (seq), info));
    EXPECT_EQ (info.numSteps, 8);

    AudioEngine::WaveformInfo wave;
    // A value the engine would not give by chance. Finding it unchanged after two refused queries
    // shows that they leave the caller's struct alone.
    wave.playheadPosition = 0.75f;
    EXPECT_FALSE (scene.engine.getWaveformInfo (looperUuid, wave)); // no sample yet
    EXPECT_FALSE (scene.engine.getWaveformInfo (EngineScene::uuidOf (path), wave));
    EXPECT_EQ (wave.playheadPosition, 0.75f);

    // The file and the loop end arrive as edits of an observed node, so the sample is there
    // without observing the space again. The transport was never started, hence the looper isn't
    // playing.
    looper.setProperty (IDs::audioFile, scene.dcFile().getFullPathName(), nullptr);
    looper.setProperty (IDs::loopEnd, 0.5, nullptr);
    ASSERT_TRUE (scene.engine.getWaveformInfo (looperUuid, wave));
    EXPECT_EQ (wave.peaks.size(), 256u);
    EXPECT_EQ (wave.rangeEnd, 0.5f);
    EXPECT_FALSE (wave.isPlaying);

    // An empty file name keeps the sample.
    looper.setProperty (IDs::audioFile, "", nullptr);
    EXPECT_TRUE (scene.engine.getWaveformInfo (looperUuid, wave));
}

namespace
{
using Chain = AudioEngine::ObjectChain;
using Reader = std::function<juce::var (const Chain&)>;

/** What a source of one kind holds of a parameter; void for a chain without such a source. */
template <typename Source, typename Get>
Reader reads (Source* Chain::*source, Get get)
{
    // Captures the pointer to member and not a source, so one reader serves chains of any kind.
    // The void it gives for a null pointer is how the test tells a chain of another kind from a
    // source whose value is 0 or false.
    return [source, get] (const Chain& c) { return c.*source != nullptr ? juce::var (get (*(c.*source))) : juce::var(); };
}

// A juce::var cannot hold a std::vector<bool>, so a pattern is compared as text: { true, false,
// false, true } becomes "1001".
juce::String textOf (const std::vector<bool>& pattern)
{
    juce::String text;
    for (const auto on : pattern)
        text << (on ? "1" : "0");
    return text;
}

// The same for pitches, joined by commas as in the stored property: { 0.0, 7.0 } turns into one
// text that can be compared as a whole.
juce::String textOf (const std::vector<double>& pitches)
{
    juce::StringArray parts;
    for (const auto p : pitches)
        parts.add (juce::String (p));
    return parts.joinIntoString (",");
}

// One row of the table: a key, a value, the engine call that sets it and the reader that shows
// what a source then holds. The value is kept as a var for the edit, while the call carries its
// own typed copy.
struct NamedSetter
{
    // Held by reference, so the Identifier passed in has to outlive the row; a temporary would
    // leave it dangling.
    const juce::Identifier& key;
    juce::var value;
    std::function<void (AudioEngine&, const juce::String&)> set;
    Reader read;
};

// The setter's parameter type and the type of the value are deduced apart. With a single template
// parameter, a setter that takes its argument by reference could not be paired with a value passed
// by copy.
template <typename Arg, typename Value>
NamedSetter setter (const juce::Identifier& key, void (AudioEngine::*set) (const juce::String&, Arg), Value value, Reader read)
{
    return { key, juce::var (value), [set, value] (AudioEngine& e, const juce::String& uuid) { (e.*set) (uuid, value); }, std::move (read) };
}
} // namespace

// Each named setter hands its value to its kind of source as an edit of its key does: a twin
// object that gets the edit ends up holding the same. Sources of the other kinds are passed over.
TEST (AudioEngineGraph, NamedSettersForwardAsTheEditOfTheirKey)
{
    using W = WaveLooperProcessor;
    using S = StepSequencerProcessor;
    using G = GranularProcessor;
    // Pointers to members, which pick the source out of whichever chain a reader is later given.
    const auto looper = &Chain::looper;
    const auto seq = &Chain::sequencer;
    const auto cloud = &Chain::grainCloud;

    // clang-format off
    const NamedSetter setters[] {
        // A row's value must differ from what the source holds when the row runs, or the check for
        // a change fails. Rows run in order on the same objects, so what an earlier row set is
        // still in place for the later ones.
        setter (IDs::playbackRate, &AudioEngine::setObjectPlaybackRate, -1.5, reads (looper, [] (const W& s) { return s.getPlaybackRate(); })),
        setter (IDs::looping, &AudioEngine::setObjectLooping, false, reads (looper, [] (const W& s) { return s.isLooping(); })),
        setter (IDs::loopStart, &AudioEngine::setObjectLoopStart, 0.25, reads (looper, [] (const W& s) { return s.getLoopStart(); })),
        setter (IDs::loopEnd, &AudioEngine::setObjectLoopEnd, 0.75, reads (looper, [] (const W& s) { return s.getLoopEnd(); })),
        setter (IDs::numSteps, &AudioEngine::setObjectNumSteps, 5, reads (seq, [] (const S& s) { return s.getNumSteps(); })),
        setter (IDs::stepPattern, &AudioEngine::setObjectStepPattern, juce::String ("1001"), reads (seq, [] (const S& s) { return textOf (s.getStepPattern()); })),
        setter (IDs::seqTempo, &AudioEngine::setObjectSeqTempo, 90.0, reads (seq, [] (const S& s) { return s.getTempo(); })),
        setter (IDs::seqLoopMode, &AudioEngine::setObjectSeqLoopMode, 2, reads (seq, [] (const S& s) { return s.getLoopMode(); })),
        setter (IDs::sampleStart, &AudioEngine::setObjectSampleStart, 0.2, reads (seq, [] (const S& s) { return s.getSampleStart(); })),
        setter (IDs::sampleEnd, &AudioEngine::setObjectSampleEnd, 0.6, reads (seq, [] (const S& s) { return s.getSampleEnd(); })),
        setter (IDs::seqAttack, &AudioEngine::setObjectSeqAttack, 0.5, reads (seq, [] (const S& s) { return s.getAttack(); })),
        setter (IDs::seqDecay, &AudioEngine::setObjectSeqDecay, 1.5, reads (seq, [] (const S& s) { return s.getDecay(); })),
        setter (IDs::stepPitches, &AudioEngine::setObjectStepPitches, juce::String ("0,7,3"), reads (seq, [] (const S& s) { return textOf (s.getStepPitches()); })),
        setter (IDs::seqOctaveTranspose, &AudioEngine::setObjectSeqOctaveTranspose, 6, reads (seq, [] (const S& s) { return s.getTranspose(); })),
        setter (IDs::grainSize, &AudioEngine::setObjectGrainSize, 120.0f, reads (cloud, [] (const G& s) { return s.getGrainSize(); })),
        setter (IDs::grainDensity, &AudioEngine::setObjectGrainDensity, 12, reads (cloud, [] (const G& s) { return s.getGrainDensity(); })),
        setter (IDs::grainPosition, &AudioEngine::setObjectGrainPosition, 0.3f, reads (cloud, [] (const G& s) { return s.getGrainPosition(); })),
        setter (IDs::grainSpread, &AudioEngine::setObjectGrainSpread, 0.4f, reads (cloud, [] (const G& s) { return s.getGrainSpread(); })),
        setter (IDs::grainSpeed, &AudioEngine::setObjectGrainSpeed, 25.0f, reads (cloud, [] (const G& s) { return s.getGrainSpeed(); })),
        setter (IDs::grainPitch, &AudioEngine::setObjectGrainPitch, 2.0f, reads (cloud, [] (const G& s) { return s.getGrainPitch(); })),
        setter (IDs::grainEnvelope, &AudioEngine::setObjectGrainEnvelope, 3, reads (cloud, [] (const G& s) { return s.getGrainEnvelope(); })),
    };
    // clang-format on

    EngineScene scene;
    // Three kinds with two objects each. A ValueTree is a handle to shared data, so the copies in
    // this vector are still the nodes in the scene, and setting a property on them reaches the
    // engine.
    std::vector<std::pair<juce::ValueTree, juce::ValueTree>> twins; // (named setter, edit of the key)
    for (const auto kind : { SpaceObjectType::WaveLooper, SpaceObjectType::StepSequencer, SpaceObjectType::GrainCloud })
        twins.emplace_back (scene.addObject (kind, 0.5f, 0.5f, 0.5f), scene.addObject (kind, 0.5f, 0.5f, 0.5f));
    scene.engine.observeSpace (scene.space());

    const auto chainOf = [&scene] (const juce::ValueTree& node) -> const Chain& { return *scene.engine.getChain (EngineScene::uuidOf (node)); };

    for (const auto& c : setters)
    {
        SCOPED_TRACE (c.key.toString().toStdString());
        int reached = 0;

        for (auto& [named, edited] : twins)
        {
            // Read before either call. If the value were the same before and after, a setter that
            // does nothing would still match its twin whenever the edit does nothing too.
            const auto before = c.read (chainOf (named));
            c.set (scene.engine, EngineScene::uuidOf (named));
            // The edit is made on the twins of all three kinds, as the named call is, so a kind
            // that doesn't know the key has to put up with both.
            edited.setProperty (c.key, c.value, nullptr);

            const auto after = c.read (chainOf (named));
            if (after.isVoid())
                continue; // a source of another kind

            ++reached;
            EXPECT_FALSE (after.equalsWithSameType (before)) << after.toString().toStdString();
            // Both sides come from the same reader, so the types agree by themselves and a
            // difference can only lie in the value held.
            EXPECT_TRUE (after.equalsWithSameType (c.read (chainOf (edited))))
                << after.toString().toStdString() << " vs " << c.read (chainOf (edited)).toString().toStdString();
        }

        // Exactly one of the three kinds may answer. With 0 the row would have skipped its checks
        // and passed without testing anything.
        EXPECT_EQ (reached, 1);
    }
}

// Nodes that join a playing scene take part at once if they are plain sources, but a path follower
// does not start until the transport plays again.
TEST (AudioEngineGraph, ObjectAddedWhilePlayingStartsWithItsStoredSettings)
{
    EngineScene scene;
    scene.startPlaying (1);

    // The loop start is set before the node is appended, because appending is what makes the
    // engine build its chain. Set afterwards, it would test an edit and not a stored setting.
    auto node = EngineScene::makeObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.0f, scene.rampFile());
    node.setProperty (IDs::loopStart, 0.5, nullptr);
    scene.objects().appendChild (node, nullptr);

    // Triggered by the file hand-over, from the stored loop start.
    AudioEngine::WaveformInfo info;
    ASSERT_TRUE (scene.engine.getWaveformInfo (EngineScene::uuidOf (node), info));
    EXPECT_TRUE (info.isPlaying);
    scene.device.renderBlock (kBlock);
    ASSERT_TRUE (scene.engine.getWaveformInfo (EngineScene::uuidOf (node), info));
    // The loop start counts along the last frame index, 0.5 * 47999 = 23999.5, and one block adds
    // 512 frames, giving 24511.5. The playhead is that divided by the count of 48000, about
    // 0.5107.
    EXPECT_NEAR (info.playheadPosition, (0.5f * 47999.0f + 512.0f) / 48000.0f, 1e-6f);

    // A path follower added while playing waits for the next play.
    auto path = scene.addPath ({ { 0, 0.0f, 0.0f, 0.0f }, { 1, 1.0f, 1.0f, 1.0f } });
    auto follower = EngineScene::makeObject (SpaceObjectType::GrainCloud, 0.5f, 0.5f, 0.5f);
    follower.setProperty (IDs::linkedPathUUID, EngineScene::uuidOf (path), nullptr);
    follower.setProperty (IDs::pathFollowing, true, nullptr);
    scene.objects().appendChild (follower, nullptr);
    scene.device.renderBlock (kBlock);
    float t;
    EXPECT_FALSE (scene.engine.getPathTraversalPosition (EngineScene::uuidOf (follower), t));

    // The stop is needed because the transport is already playing. The play after it is a new
    // start, and the follower goes along with that.
    scene.engine.getTransport().stop();
    scene.engine.getTransport().play();
    scene.device.renderBlock (kBlock);
    EXPECT_TRUE (scene.engine.getPathTraversalPosition (EngineScene::uuidOf (follower), t));
}

// Removing a path must not make the engine write to the follower's node: an edit of its own would
// slip into the undo history. The test compares a bare removal with one that unlinks first, and
// follows both through an undo.
TEST (AudioEngineGraph, DeletingAPathStopsItsFollowersAndLeavesTheirLinksToTheEdit)
{
    EngineScene scene;
    auto path = scene.addPath ({ { 0, 0.0f, 0.0f, 0.0f }, { 1, 1.0f, 1.0f, 1.0f } });
    auto follower = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f);
    follower.setProperty (IDs::linkedPathUUID, EngineScene::uuidOf (path), nullptr);
    follower.setProperty (IDs::pathFollowing, true, nullptr);
    scene.startPlaying (2);

    const auto uuid = EngineScene::uuidOf (follower);
    float t;
    ASSERT_TRUE (scene.engine.getPathTraversalPosition (uuid, t));

    // The edit that deletes a path unlinks the followers itself, in its own undo step (the
    // canvas and the inspector do); a path removed without that only stops them.
    scene.objects().removeChild (path, &scene.undo);
    // The node still names the removed path. The engine has stopped the follow on its own side
    // only, so the undo needs to bring back nothing but the path.
    EXPECT_EQ (follower[IDs::linkedPathUUID].toString(), EngineScene::uuidOf (path));
    scene.device.renderBlock (kBlock);
    EXPECT_FALSE (scene.engine.getPathTraversalPosition (uuid, t));
    EXPECT_FALSE (scene.engine.hasChain (EngineScene::uuidOf (path)));
    scene.undo.undo();
    EXPECT_TRUE (scene.engine.hasChain (EngineScene::uuidOf (path)));

    // Unlinked first, as a delete does, the follower waits where it was and goes on when an undo
    // gives the path and the link back.
    scene.engine.triggerPathTraversal (uuid);
    scene.device.renderBlock (kBlock);
    ASSERT_TRUE (scene.engine.getPathTraversalPosition (uuid, t));
    // The place to compare with. The follower must stand exactly here while unlinked, and be past
    // it after the undo.
    const float reached = t;
    // Puts the unlink and the removal into one transaction, so that the single undo below takes
    // back both.
    scene.undo.beginNewTransaction ("Delete Objects");
    follower.setProperty (IDs::linkedPathUUID, juce::String(), &scene.undo);
    scene.objects().removeChild (path, &scene.undo);
    // Several blocks, so a follow that was still running would have moved on visibly from the
    // place it had reached.
    scene.device.render (4);
    // Here the query still answers true, unlike after the bare removal: a follower unlinked first
    // keeps its traversal, merely held in place.
    ASSERT_TRUE (scene.engine.getPathTraversalPosition (uuid, t));
    EXPECT_FLOAT_EQ (t, reached);

    // UndoManager takes back the actions of a transaction in reverse, so the path is in the tree
    // again before the follower's link names it.
    scene.undo.undo();
    scene.device.renderBlock (kBlock);
    ASSERT_TRUE (scene.engine.getPathTraversalPosition (uuid, t));
    EXPECT_GT (t, reached);
}

TEST (AudioEngineGraph, OfTwoLfosOnOneTargetTheFirstRuns)
{
    // A hand-edited session may hold two LFOs on one target: the first runs, as the LFO editor
    // shows and edits it; a later one waits behind it until it goes.
    EngineScene scene;
    // With x at 0.5 and a square at +1, x comes out as 0.5 plus the depth of the LFO that runs.
    // The depths 0.2, 0.4 and 0.3 give 0.7, 0.9 and 0.8, so the result names the LFO.
    auto object = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f);
    const auto squareOnX = [] (double depth) {
        return SpaceObject::createLFONode ("posX").setProperty (IDs::lfoShape, 3, nullptr).setProperty (IDs::lfoDepth, depth, nullptr);
    };
    auto first = squareOnX (0.2), second = squareOnX (0.4), third = squareOnX (0.3);
    object.appendChild (first, nullptr);
    object.appendChild (second, nullptr);
    scene.startPlaying (0);
    const auto uuid = EngineScene::uuidOf (object);

    // The position is updated by rendering, so a block has to run after an edit before its effect
    // can be read. The few blocks of this test must stay within the first half of the square's
    // cycle, or the sign would flip.
    const auto xAfterABlock = [&] {
        scene.device.renderBlock (kBlock); // square: +1 in the first half of its cycle
        float x, y, z;
        EXPECT_TRUE (scene.engine.getModulatedPosition (uuid, x, y, z));
        return x;
    };
    EXPECT_FLOAT_EQ (xAfterABlock(), 0.7f);

    second.setProperty (IDs::lfoDepth, 0.1, nullptr);
    // Edits, additions and removals behind the first LFO must not touch it. An engine that looked
    // up an LFO by target alone would give 0.6 here, from the second node's new depth of 0.1.
    EXPECT_FLOAT_EQ (xAfterABlock(), 0.7f);
    object.appendChild (third, nullptr);
    EXPECT_FLOAT_EQ (xAfterABlock(), 0.7f);
    object.removeChild (second, nullptr);
    EXPECT_FLOAT_EQ (xAfterABlock(), 0.7f);

    object.removeChild (first, nullptr);
    EXPECT_FLOAT_EQ (xAfterABlock(), 0.8f); // the third, now the first
    object.removeChild (third, nullptr);
    // With no LFO left on the target, x returns to the stored position and does not stay at the
    // last modulated value.
    EXPECT_FLOAT_EQ (xAfterABlock(), 0.5f);
}

// An LFO is filed under the target its node had when the engine took it in. Depth and shape edits
// are followed while that target stands, a removal ends the motion, and a change of target takes
// hold only when the space is observed again.
TEST (AudioEngineGraph, LfoNodesFollowTheirTargetOfCreation)
{
    EngineScene scene;
    auto object = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f);
    scene.startPlaying (0);
    const auto uuid = EngineScene::uuidOf (object);

    auto lfo = SpaceObject (object).addLFO (IDs::posX, nullptr);
    lfo.setProperty (IDs::lfoShape, 3, nullptr); // square: +1 in the first half
    lfo.setProperty (IDs::lfoDepth, 0.25, nullptr);
    scene.device.renderBlock (kBlock);
    EXPECT_EQ (scene.engine.getLFOCurrentValue (uuid, IDs::posX), 1.0f);
    float x, y, z;
    ASSERT_TRUE (scene.engine.getModulatedPosition (uuid, x, y, z));
    // The stored 0.5 plus a depth of 0.25 times the square's +1.
    EXPECT_FLOAT_EQ (x, 0.75f);

    // Removing an LFO node stops its motion.
    auto lfoZ = SpaceObject (object).addLFO (IDs::posZ, nullptr);
    lfoZ.setProperty (IDs::lfoShape, 3, nullptr);
    scene.device.renderBlock (kBlock);
    ASSERT_TRUE (scene.engine.getModulatedPosition (uuid, x, y, z));
    EXPECT_FLOAT_EQ (z, 1.0f); // depth 0.5 by default
    object.removeChild (lfoZ, nullptr);
    scene.device.renderBlock (kBlock);
    ASSERT_TRUE (scene.engine.getModulatedPosition (uuid, x, y, z));
    EXPECT_FLOAT_EQ (z, 0.5f);
    // An LFO that no longer exists reads as 0, so a display needs no separate check for its
    // removal.
    EXPECT_EQ (scene.engine.getLFOCurrentValue (uuid, IDs::posZ), 0.0f);

    // A new target does not move the LFO: it stays under the target it was made for, and the
    // node's later edits find nothing, until the space is observed again.
    lfo.setProperty (IDs::lfoTarget, "posY", nullptr);
    // After the change of target this edit is looked up under posY, where no LFO is filed. Had it
    // reached the running one, x would be 0.5 + 0.5 = 1.0 and not 0.75.
    lfo.setProperty (IDs::lfoDepth, 0.5, nullptr);
    scene.device.renderBlock (kBlock);
    ASSERT_TRUE (scene.engine.getModulatedPosition (uuid, x, y, z));
    EXPECT_FLOAT_EQ (x, 0.75f);
    EXPECT_FLOAT_EQ (y, 0.5f);

    // Rebuilds the LFO from its node as it now stands, with target posY and depth 0.5. That frees
    // x, which goes back to 0.5, and takes y to 1.0.
    scene.engine.observeSpace (scene.space());
    scene.device.renderBlock (kBlock);
    ASSERT_TRUE (scene.engine.getModulatedPosition (uuid, x, y, z));
    EXPECT_FLOAT_EQ (x, 0.5f);
    EXPECT_FLOAT_EQ (y, 1.0f);
}

// The modulated position is otherwise brought up to date by rendering. With the device never
// started here, the edit itself has to update what displays read.
TEST (AudioEngineGraph, PositionDisplaysFollowEditsWhileTheDeviceIsStopped)
{
    EngineScene scene;
    auto object = scene.addObject (SpaceObjectType::StepSequencer, 0.5f, 0.5f, 0.5f);
    scene.engine.observeSpace (scene.space());

    object.setProperty (IDs::posX, 0.125, nullptr);
    float x, y, z;
    ASSERT_TRUE (scene.engine.getModulatedPosition (EngineScene::uuidOf (object), x, y, z));
    // 0.125 has an exact binary form, so the comparison can be exact after the trip through a var.
    EXPECT_EQ (x, 0.125f);
    EXPECT_FALSE (scene.engine.getModulatedPosition ("nobody", x, y, z));
}

TEST (AudioEngineGraph, RemovingAnAxisBindingPutsTheStoredValueBack)
{
    EngineScene scene;
    // The three coordinates differ so that the axis can be told from the result: by 4v - 2 they
    // give a rate of 2 for x, 0 for y and -2 for z.
    auto object = scene.addObject (SpaceObjectType::WaveLooper, 1.0f, 0.5f, 0.0f, scene.dcFile());
    object.setProperty (IDs::playbackRate, 0.5, nullptr);
    SpaceObject (object).setAxisBinding (IDs::playbackRate, 0, nullptr);
    scene.startPlaying (1);
    const auto* looper = scene.engine.getChain (EngineScene::uuidOf (object))->looper;
    EXPECT_EQ (looper->getPlaybackRate(), 2.0); // 4x - 2 at x = 1

    SpaceObject (object).clearAxisBinding (IDs::playbackRate, nullptr);
    // A block is rendered before the check, so the rate must not only return to 0.5 but also stay
    // there once the audio side has run without the binding.
    scene.device.renderBlock (kBlock);
    EXPECT_EQ (looper->getPlaybackRate(), 0.5);

    // An LFO moves the stored value for one block at a time and puts it back after.
    auto lfo = SpaceObject (object).addLFO (IDs::playbackRate, nullptr);
    lfo.setProperty (IDs::lfoShape, 3, nullptr);
    scene.device.renderBlock (kBlock);
    // Between blocks the looper shows its stored rate even though an LFO is running on it, so this
    // getter can't be used to watch the modulation.
    EXPECT_EQ (looper->getPlaybackRate(), 0.5);
}

// One play and one stop must reach all three kinds of source, and their state must be readable
// straight after the call, before another block has run.
TEST (AudioEngineGraph, TransportStartsAndStopsTheSources)
{
    EngineScene scene;
    auto looper = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f, scene.dcFile());
    auto seq = scene.addObject (SpaceObjectType::StepSequencer, 0.5f, 0.5f, 0.5f, scene.dcFile());
    auto cloud = scene.addObject (SpaceObjectType::GrainCloud, 0.5f, 0.5f, 0.5f, scene.dcFile());
    auto lfo = SpaceObject (looper).addLFO (IDs::gain, nullptr);
    scene.engine.observeSpace (scene.space());
    scene.device.start();
    // The LFO moves on with the device and not with the transport: after three blocks without play
    // its value has left 0. That makes the reset on play visible.
    scene.device.render (3);
    EXPECT_NE (scene.engine.getLFOCurrentValue (EngineScene::uuidOf (looper), IDs::gain), 0.0f);

    scene.engine.getTransport().play();
    // Read before anything is rendered, since the next block would move the LFO away from 0 again.
    EXPECT_EQ (scene.engine.getLFOCurrentValue (EngineScene::uuidOf (looper), IDs::gain), 0.0f); // reset on play
    AudioEngine::WaveformInfo w;
    AudioEngine::StepSequencerInfo s;
    AudioEngine::GranularInfo g;
    ASSERT_TRUE (scene.engine.getWaveformInfo (EngineScene::uuidOf (looper), w));
    ASSERT_TRUE (scene.engine.getStepSequencerInfo (EngineScene::uuidOf (seq), s));
    ASSERT_TRUE (scene.engine.getGranularInfo (EngineScene::uuidOf (cloud), g));
    EXPECT_TRUE (w.isPlaying && s.isRunning && g.isPlaying);

    scene.engine.getTransport().stop();
    ASSERT_TRUE (scene.engine.getWaveformInfo (EngineScene::uuidOf (looper), w));
    ASSERT_TRUE (scene.engine.getStepSequencerInfo (EngineScene::uuidOf (seq), s));
    ASSERT_TRUE (scene.engine.getGranularInfo (EngineScene::uuidOf (cloud), g));
    EXPECT_FALSE (w.isPlaying || s.isRunning || g.isPlaying);
}

TEST (AudioEngineGraph, AFollowLeftWithItsSpaceGoesOnInStepWhenItComesBack)
{
    // One engine leaves the follower's space and comes back; its twin stays: the follow must be
    // where the twin's is, as if it had never stopped.
    struct Case
    {
        const char* what;
        int direction;
        bool looping, pathFollowing;
        float speed;
        int awayBlocks;
        // Run on both engines at the midpoint of the absence. Left empty, it is skipped.
        std::function<void (EngineScene&)> whileAway;
    };
    // Adds 300 blocks, or 3.2 s, with the transport stopped. A follow tied to the transport must
    // not count that time, and starts over with the play.
    const auto transportStopsAndStarts = [] (EngineScene& s) {
        s.engine.getTransport().stop();
        s.device.render (300);
        s.engine.getTransport().play();
    };
    const Case cases[] = {
        { "looping, many passes away", 0, true, false, 40.0f, 401, {} },
        { "bouncing", 2, false, false, 7.0f, 733, {} },
        { "backwards, back within the pass", 1, false, false, 1.0f, 200, {} },
        { "a single pass that ends while away", 0, false, false, 5.0f, 1000, {} },
        { "with the transport, stopped and started again while away", 0, true, true, 3.0f, 500, transportStopsAndStarts },
        { "with the transport, stopped while away", 2, false, true, 3.0f, 500,
          [] (EngineScene& s) { s.engine.getTransport().stop(); } },
    };

    for (const auto& c : cases)
    {
        // Two complete engines given the same nodes, blocks and transport commands. They differ
        // only in the switch away and back, so any gap between the results comes from it.
        EngineScene left, stayed;
        std::map<EngineScene*, juce::String> follower;
        for (auto* s : { &left, &stayed })
        {
            auto path = s->addPath ({ { 0, 0.1f, 0.2f, 0.3f }, { 1, 0.9f, 0.5f, 0.3f }, { 2, 0.5f, 0.9f, 0.7f } });
            auto node = s->addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f);
            node.setProperty (IDs::linkedPathUUID, EngineScene::uuidOf (path), nullptr)
                .setProperty (IDs::pathDirection, c.direction, nullptr)
                .setProperty (IDs::pathLooping, c.looping, nullptr)
                .setProperty (IDs::pathFollowing, c.pathFollowing, nullptr)
                .setProperty (IDs::pathSpeed, c.speed, nullptr);
            // Both scenes get the second space, though only one engine goes there, and they get it
            // before playing so that no tree change falls into the measured time.
            s->addSpace();
            s->startPlaying (0);
            follower[s] = EngineScene::uuidOf (node);
            // A follow with pathFollowing set starts with the transport's play; the others need
            // this trigger to start at all.
            if (! c.pathFollowing)
                s->engine.triggerPathTraversal (follower[s]); // the inspector's start button
            // Gets the follow under way, so that the engine leaves from the middle of a pass and
            // not from its start.
            s->device.render (10);
        }

        left.engine.observeSpace (left.space (1));
        for (auto* s : { &left, &stayed })
        {
            s->device.render (c.awayBlocks / 2);
            if (c.whileAway)
                c.whileAway (*s);
            // The remainder and not a second half, so odd counts are kept whole: 401 splits into
            // 200 and 201.
            s->device.render (c.awayBlocks - c.awayBlocks / 2);
        }
        left.engine.observeSpace (left.space (0));
        // One block on each side after the return: the rebuilt chain needs it to work out its
        // position, and the twin needs it to stay level in time.
        left.device.render (1);
        stayed.device.render (1);

        // Equal start values, so that the comparison still holds if neither follow is running and
        // the queries write nothing.
        float t = -1.0f, expected = -1.0f;
        const bool running = left.engine.getPathTraversalPosition (follower[&left], t);
        // Whether a follow is running has to agree too, as in the single pass that ends while the
        // engine is away: it must not start again on the return.
        EXPECT_EQ (running, stayed.engine.getPathTraversalPosition (follower[&stayed], expected)) << c.what;
        EXPECT_NEAR (t, expected, 1e-5f) << c.what;

        float x, y, z, ex, ey, ez;
        // The position is compared as well as the progress, which covers a follow that has ended:
        // the object must be found where its twin came to rest.
        ASSERT_TRUE (left.engine.getModulatedPosition (follower[&left], x, y, z));
        ASSERT_TRUE (stayed.engine.getModulatedPosition (follower[&stayed], ex, ey, ez));
        EXPECT_NEAR (x, ex, 1e-4f) << c.what;
        EXPECT_NEAR (y, ey, 1e-4f) << c.what;
        EXPECT_NEAR (z, ez, 1e-4f) << c.what;
    }
}
