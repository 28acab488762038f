#include "DeviceEndToEnd.h"

#include "audio/ProcessEnd.h"
#include "audio/RescanningDeviceType.h"
#include "audio/SavedDeviceSetup.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ProjectSerializer.h"
#include "model/SpaceObject.h"
#include "support/JackServer.h"
#include "support/TestAudioFiles.h"

#include <juce_dsp/juce_dsp.h>

using namespace devicetest;

namespace
{
constexpr double rate = 48000.0;
constexpr double sineHz = 1000.0;

const juce::StringArray appPorts { "Tolvo:out_1", "Tolvo:out_2" };
const juce::String chosenJack (R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>)");

/** A session of one wave looper playing a second of a 1 kHz sine at a quarter of full scale
    (whole periods: it loops without a seam), left of the middle, as the folder `folder`. */
bool writeSineSession (const juce::File& folder)
{
    TestAudioFiles files;
    const auto sine = files.write ("sine", "wav", TestAudioFiles::make (1, (int) rate, [] (int, int i) {
                                       return 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * sineHz * i / rate);
                                   }));
    const auto copy = folder.getChildFile ("audio").getChildFile ("sine.wav");
    if (! copy.getParentDirectory().createDirectory() || ! sine.copyFileTo (copy))
        return false;

    auto root = Composition::createDefault();
    auto looper = SpaceObject::createDefault ("Sine", SpaceObjectType::WaveLooper);
    looper.setProperty (IDs::audioFile, copy.getFullPathName(), nullptr).setProperty (IDs::posX, 0.25f, nullptr);
    root.getChildWithName (IDs::spaces).getChild (0).getOrCreateChildWithName (IDs::objects, nullptr).appendChild (looper, nullptr);
    return folder.getChildFile ("session.json").replaceWithText (ProjectSerializer::toJSON (root));
}

/** Opens the session the file chooser answers with, as a user would. */
void openSession (RunningApp& app, const juce::String& title)
{
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+o" });
    ASSERT_TRUE (x11test::waitFor ([&] { return x11test::findWindowsNamed (title).size() == 1; }, 15000)) << app.getLog();
}

/** Where the preferences show the device type's list and the output device's list while a JACK
    server runs and JACK is the type in use: the real panel, laid out headless. */
struct JackPreferences
{
    explicit JackPreferences (const JackServer& server)
    {
        const JackServer::UsedHere use (server);
        ProcessEnd end;
        juce::AudioDeviceManager devices;
        RescanningDeviceType::installInto (devices, end);
        const auto none = juce::parseXML (R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName=""/>)");
        devices.initialise (0, 2, none.get(), false);

        SettingsPanel panel (devices, nullptr, nullptr, nullptr, true);
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
            if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
                lists.add (apptest::centreIn (panel, *box));
            for (auto* child : c.getChildren())
                collect (*child);
        };
        collect (panel.getDeviceSelector());
    }

    juce::Point<int> typeList() const { return lists[0]; }
    juce::Point<int> outputList() const { return lists[1]; }

    juce::Array<juce::Point<int>> lists;
};

/** A folder of empty files under the names JUCE loads the JACK library by: a program whose
    library path starts there finds the library but cannot load it. */
struct UnloadableJackLibrary
{
    UnloadableJackLibrary()
    {
        folder.createDirectory();
        for (const auto* name : { "libjack.so.0", "libjack.so" })
            folder.getChildFile (name).create();
    }
    ~UnloadableJackLibrary() { folder.deleteRecursively(); }

    juce::String environmentEntry() const
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("LD_LIBRARY_PATH", {});
        return "LD_LIBRARY_PATH=" + folder.getFullPathName() + (path.isNotEmpty() ? ":" + path : juce::String());
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tolvo-unloadable-jack", {}, false);
};

bool hasPorts (const JackServer& server)
{
    return x11test::waitFor ([&] { return server.portsOf ("Tolvo") == appPorts; }, 10000);
}

/** The samples of a 24-bit take's Mix.wav. */
juce::AudioBuffer<float> readTake (const juce::File& wav)
{
    juce::AudioBuffer<float> samples;
    juce::WavAudioFormat format;
    if (std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true)); reader != nullptr)
    {
        samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    }
    return samples;
}

/** The first frame where either channel leaves silence; -1 for none. */
int onsetOf (const juce::AudioBuffer<float>& take)
{
    for (int i = 0; i < take.getNumSamples(); ++i)
        for (int c = 0; c < take.getNumChannels(); ++c)
            if (std::abs (take.getSample (c, i)) > 1.0e-3f)
                return i;
    return -1;
}

/** A second of a take, from a quarter of a second after its onset (the gain ramps are over). */
juce::AudioBuffer<float> steadySecondOf (const juce::AudioBuffer<float>& take)
{
    const int from = onsetOf (take) + (int) (rate / 4);
    juce::AudioBuffer<float> second (2, (int) rate);
    second.clear();
    if (from > 0 && from + second.getNumSamples() <= take.getNumSamples())
        for (int c = 0; c < 2; ++c)
            second.copyFrom (c, 0, take, c, from, second.getNumSamples());
    return second;
}

double decibels (double power)
{
    return 10.0 * std::log10 (juce::jmax (power, 1.0e-30));
}

/** The level of a channel: its mean power in dB (full-scale sine: -3 dB). */
double levelOf (const juce::AudioBuffer<float>& audio, int channel)
{
    double sum = 0.0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        sum += (double) audio.getSample (channel, i) * audio.getSample (channel, i);
    return decibels (sum / audio.getNumSamples());
}

/** A channel's power spectrum, Hann windows of 4096 frames overlapping by half, averaged. */
std::vector<double> spectrumOf (const juce::AudioBuffer<float>& audio, int channel)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> hann (size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<double> power (size / 2 + 1, 0.0);
    std::vector<float> frame (2 * size);
    int frames = 0;
    for (int start = 0; start + size <= audio.getNumSamples(); start += size / 2, ++frames)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::copy_n (audio.getReadPointer (channel, start), size, frame.begin());
        hann.multiplyWithWindowingTable (frame.data(), size);
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);
        for (size_t bin = 0; bin < power.size(); ++bin)
            power[bin] += (double) frame[bin] * frame[bin];
    }
    for (auto& p : power)
        p /= juce::jmax (1, frames);
    return power;
}

/** The largest difference in dB between two spectra over the bins within 60 dB of the first's
    peak, where the signal is; and the frequency of that peak. */
std::pair<double, double> spectrumDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    const auto peak = std::max_element (a.begin(), a.end());
    double most = 0.0;
    for (size_t bin = 0; bin < a.size(); ++bin)
        if (decibels (a[bin]) > decibels (*peak) - 60.0)
            most = juce::jmax (most, std::abs (decibels (a[bin]) - decibels (b[bin])));
    return { most, (double) std::distance (a.begin(), peak) * rate / (2.0 * (double) (a.size() - 1)) };
}
} // namespace

// JACK offered beside ALSA once a server runs, ALSA still the type a first start opens; JACK
// chosen plays and records as ALSA does, and opens again at the next start, or gives way to the
// default device, which is said, when its server is down.
TEST (GuiJackEndToEnd, ASineChosenToPlayThroughJackReachesItAsTheTakeHoldsItAndTheChoiceIsKept)
{
    if (const auto why = RunningApp::whyItCannotRun() + JackServer::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JackServer server;
    ASSERT_TRUE (server.isRunning());
    RunningApp app ("Sine.quendo", RunningApp::Options { .withAudioOutput = true, .alsaFromHomeOnly = true, .jackServer = server.getName() });
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (writeSineSession (app.sessionFile.getParentDirectory()));
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    EXPECT_TRUE (server.portsOf ("Tolvo").isEmpty()) << "a first start plays through ALSA";
    openSession (app, "Sine - Tolvo");

    // The preferences list JACK after ALSA; chosen, it plays to the server's system ports.
    const JackPreferences preferences (server);
    ASSERT_NO_FATAL_FAILURE (chooseInPreferences (app, preferences.typeList(), 1));
    ASSERT_TRUE (hasPorts (server)) << server.portsOf ("Tolvo").joinIntoString (", ") << "\n"
                                    << app.getLog();

    // A take, while a client of the server records what the application plays into it.
    const apptest::TransportButtons transport { apptest::WindowLayout (app.width, app.height) };
    JackCapture capture (server, appPorts, (int) (6 * rate)); // room for a slow start before the sound
    ASSERT_TRUE (capture.isConnected());
    app.clickAt (transport.record.x, transport.record.y);
    ASSERT_TRUE (capture.waitUntilFull (20000)) << app.getLog();
    app.clickAt (transport.stop.x, transport.stop.y);
    ASSERT_TRUE (x11test::waitFor ([&] { return revealedFolders (app).size() == 1; }, 10000)) << app.getLog();
    ASSERT_GT (completeMixFrames (revealedFolders (app)[0]), 0);
    const auto take = readTake (juce::File (revealedFolders (app)[0]).getChildFile ("Mix.wav"));

    // What JACK got is, sample for sample, what the take holds (to its 24 bits): the sine,
    // louder on the left, continuous (its zero crossings two a period).
    const auto& heard = capture.getTake();
    const int heardFrom = onsetOf (heard), takeFrom = onsetOf (take);
    ASSERT_GE (heardFrom, 0) << "JACK got silence";
    ASSERT_GE (takeFrom, 0);
    // (The onsets may lie a frame apart where a sample is within the take's rounding of the
    // threshold.)
    const int frames = juce::jmin (heard.getNumSamples() - heardFrom, take.getNumSamples() - takeFrom) - 2;
    ASSERT_GT (frames, (int) rate) << "more than a second of both";
    float least = 1.0f;
    for (int shift = -1; shift <= 1; ++shift)
    {
        float most = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 1; i < frames; ++i)
                most = juce::jmax (most, std::abs (heard.getSample (c, heardFrom + i) - take.getSample (c, takeFrom + i + shift)));
        least = juce::jmin (least, most);
    }
    EXPECT_LT (least, 1.0e-6f);
    const auto steady = steadySecondOf (heard);
    EXPECT_GT (levelOf (steady, 0), levelOf (steady, 1) + 1.0);
    EXPECT_GT (levelOf (steady, 1), -40.0);
    int crossings = 0;
    for (int i = 1; i < steady.getNumSamples(); ++i)
        crossings += (steady.getSample (0, i - 1) < 0.0f) != (steady.getSample (0, i) < 0.0f);
    EXPECT_NEAR (crossings, 2 * sineHz, 2);

    // Kept: the next start plays through JACK at once.
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    const auto kept = juce::parseXML (app.getSetting (SavedDeviceSetup::settingsKey));
    ASSERT_NE (kept, nullptr) << app.getSetting (SavedDeviceSetup::settingsKey);
    EXPECT_EQ (kept->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (kept->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_EQ (kept->getDoubleAttribute ("audioDeviceRate"), rate);
    ASSERT_TRUE (app.startAgain());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    EXPECT_TRUE (hasPorts (server)) << app.getLog();
    EXPECT_TRUE (x11test::findWindowsNamed ("Audio Device Unavailable").empty());
    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();

    // Its server down, the default device plays in its place, and the user is told so; the
    // choice stays for a start that finds the server.
    ASSERT_TRUE (server.stop());
    ASSERT_TRUE (app.startAgain());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    EXPECT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Audio Device Unavailable").size() == 1; }, 10000))
        << app.getLog();
    EXPECT_TRUE (app.getLog().contains ("Audio device not reopened: The audio device \"system\" (JACK) chosen last time could not be "
                                        "opened: no JACK server is running."))
        << app.getLog();
    ASSERT_TRUE (x11test::closeWindowsNamed ("Audio Device Unavailable", 10000));
    EXPECT_GT (recordAWhile (app, transport), (int) rate / 4) << "the default device plays";
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (app.getSetting (SavedDeviceSetup::settingsKey), kept->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

// JACK chosen, its server running, but its library not loadable: the default device plays, and
// the user is told the reason, not that no server runs.
TEST (GuiJackEndToEnd, AJackLibraryThatCannotBeLoadedIsToldAsSuchWhileItsServerRuns)
{
    if (const auto why = RunningApp::whyItCannotRun() + JackServer::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JackServer server;
    ASSERT_TRUE (server.isRunning());
    const UnloadableJackLibrary library;
    RunningApp app ("NoLibrary.quendo", RunningApp::Options { .withAudioOutput = true, .alsaFromHomeOnly = true, .jackServer = server.getName(), .start = false, .environment = { library.environmentEntry() } });
    ASSERT_TRUE (app.setSetting (SavedDeviceSetup::settingsKey, chosenJack));
    ASSERT_TRUE (app.startAgain());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    EXPECT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Audio Device Unavailable").size() == 1; }, 10000))
        << app.getLog();
    EXPECT_TRUE (app.getLog().contains ("Audio device not reopened: The audio device \"system\" (JACK) chosen last time could not be "
                                        "opened: the JACK library could not be loaded ("
                                        + library.folder.getChildFile ("libjack.so.0").getFullPathName() + ": "))
        << app.getLog();
    EXPECT_EQ (server.clients().joinIntoString (", "), "system");
    ASSERT_TRUE (x11test::closeWindowsNamed ("Audio Device Unavailable", 10000));
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
}

// A JACK server that goes away is told as a stopped output, and the device chosen again once it
// runs again plays without a restart.
TEST (GuiJackEndToEnd, AServerThatGoesAwayWhilePlayingOrRecordingIsToldAndTheDeviceChosenAgainPlays)
{
    if (const auto why = RunningApp::whyItCannotRun() + JackServer::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    struct Case
    {
        const char* what;
        bool killed, recording;
    };
    for (const auto& c : { Case { "killed while playing", true, false }, Case { "stopped by its user while recording", false, true } })
    {
        SCOPED_TRACE (c.what);
        JackServer server;
        ASSERT_TRUE (server.isRunning());
        RunningApp app ("Gone.quendo", RunningApp::Options { .withAudioOutput = true, .alsaFromHomeOnly = true, .jackServer = server.getName(), .start = false });
        ASSERT_TRUE (app.setSetting (SavedDeviceSetup::settingsKey, chosenJack));
        ASSERT_TRUE (app.startAgain());
        ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
        ASSERT_TRUE (hasPorts (server)) << app.getLog();
        const apptest::TransportButtons transport { apptest::WindowLayout (app.width, app.height) };

        if (c.recording)
            ASSERT_NE (startATake (app, transport, 144000), juce::File()); // half a second at 48 kHz
        else
            app.clickAt (transport.play.x, transport.play.y);
        ASSERT_TRUE (server.stop (c.killed));

        // Told: the device by its name and type, why, and where to choose one; a take ends whole.
        ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("No Audio Output").size() == 1; }, 10000))
            << app.getLog();
        EXPECT_TRUE (app.getLog().contains ("Audio device stopped: The audio device \"system\" (JACK) stopped: its JACK server has gone away."))
            << app.getLog();
        if (c.recording)
        {
            ASSERT_TRUE (x11test::waitFor ([&] { return revealedFolders (app).size() == 1; }, 10000)) << app.getLog();
            EXPECT_GT (completeMixFrames (revealedFolders (app)[0]), (int) rate / 4);
        }
        ASSERT_TRUE (x11test::closeWindowsNamed ("No Audio Output", 10000));

        // Play and REC refuse, saying why.
        app.clickAt (transport.play.x, transport.play.y);
        EXPECT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("No Audio Output").size() == 1; }, 10000));
        ASSERT_TRUE (x11test::closeWindowsNamed ("No Audio Output", 10000));
        app.clickAt (transport.record.x, transport.record.y);
        EXPECT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Recording Error").size() == 1; }, 10000));
        ASSERT_TRUE (x11test::closeWindowsNamed ("Recording Error", 10000));

        // The server back, the device chosen again in the preferences plays and records.
        ASSERT_TRUE (server.start());
        ASSERT_NO_FATAL_FAILURE (chooseInPreferences (app, JackPreferences (server).outputList(), 1));
        ASSERT_TRUE (hasPorts (server)) << app.getLog();
        EXPECT_GT (recordAWhile (app, transport), (int) rate / 4) << "blocks were rendered for a while";
        EXPECT_TRUE (x11test::findWindowsNamed ("No Audio Output").empty());

        user ({ "windowfocus", "--sync", app.window });
        user ({ "key", "ctrl+q" });
        ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    }
}

// The same session played through ALSA and through JACK, each output taken where the device
// hands it on (ALSA's file plug-in, a JACK client of the test's own): the same level and
// spectrum. Prints the figures.
TEST (GuiJackEndToEnd, ASessionSoundsTheSameThroughJackAsThroughAlsa)
{
    if (const auto why = RunningApp::whyItCannotRun() + JackServer::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    const auto openAndPlay = [] (RunningApp& app, const std::function<void()>& beforePlay) {
        ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
        EXPECT_TRUE (x11test::findWindowsNamed ("Audio Device Unavailable").empty()) << app.getLog();
        openSession (app, "Sine - Tolvo");
        beforePlay();
        const apptest::TransportButtons transport { apptest::WindowLayout (app.width, app.height) };
        app.clickAt (transport.play.x, transport.play.y);
    };
    const auto stopAndQuit = [] (RunningApp& app) {
        const apptest::TransportButtons transport { apptest::WindowLayout (app.width, app.height) };
        app.clickAt (transport.stop.x, transport.stop.y);
        user ({ "key", "ctrl+q" });
        ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    };

    // Through ALSA, at the rate the JACK server runs at.
    juce::AudioBuffer<float> alsaTake;
    {
        RunningApp app ("Sine.quendo", RunningApp::Options { .alsaFromHomeOnly = true, .start = false });
        const auto raw = app.getHome().getChildFile ("alsa-take.raw");
        ASSERT_TRUE (writeSineSession (app.sessionFile.getParentDirectory()));
        ASSERT_TRUE (app.provideRecordedAudioOutput (raw));
        ASSERT_TRUE (app.setSetting (SavedDeviceSetup::settingsKey,
                                     R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Test output recorded to a file" audioDeviceRate="48000"/>)"));
        ASSERT_TRUE (app.startAgain());
        juce::int64 from = 0;
        ASSERT_NO_FATAL_FAILURE (openAndPlay (app, [&] { from = raw.getSize(); }));
        const auto bytesPerSecond = (juce::int64) rate * 2 * 4;
        ASSERT_TRUE (x11test::waitFor ([&] { return raw.getSize() >= from + 6 * bytesPerSecond; }, 20000)) << app.getLog();
        ASSERT_NO_FATAL_FAILURE (stopAndQuit (app));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (raw.loadFileAsData (bytes));
        const auto* frames = static_cast<const float*> (bytes.getData());
        alsaTake.setSize (2, (int) (bytes.getSize() / 8));
        for (int i = 0; i < alsaTake.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                alsaTake.setSample (c, i, frames[2 * i + c]);
    }

    // Through JACK.
    JackServer server;
    ASSERT_TRUE (server.isRunning());
    RunningApp app ("Sine.quendo", RunningApp::Options { .withAudioOutput = true, .alsaFromHomeOnly = true, .jackServer = server.getName(), .start = false });
    ASSERT_TRUE (writeSineSession (app.sessionFile.getParentDirectory()));
    ASSERT_TRUE (app.setSetting (SavedDeviceSetup::settingsKey, chosenJack));
    ASSERT_TRUE (app.startAgain());
    ASSERT_TRUE (hasPorts (server)) << app.getLog();
    std::unique_ptr<JackCapture> capture;
    ASSERT_NO_FATAL_FAILURE (openAndPlay (app, [&] { capture = std::make_unique<JackCapture> (server, appPorts, (int) (6 * rate)); }));
    ASSERT_TRUE (capture->isConnected());
    ASSERT_TRUE (capture->waitUntilFull (30000)) << app.getLog();
    ASSERT_NO_FATAL_FAILURE (stopAndQuit (app));

    const auto alsa = steadySecondOf (alsaTake), jack = steadySecondOf (capture->getTake());
    ASSERT_GT (levelOf (alsa, 0), -40.0) << "ALSA got sound";
    ASSERT_GT (levelOf (jack, 0), -40.0) << "JACK got sound";
    for (int c = 0; c < 2; ++c)
    {
        const double levelDifference = levelOf (jack, c) - levelOf (alsa, c);
        const auto [spectrumDifferenceDb, peakHz] = spectrumDifference (spectrumOf (alsa, c), spectrumOf (jack, c));
        float most = 0.0f;
        for (int i = 0; i < alsa.getNumSamples(); ++i)
            most = juce::jmax (most, std::abs (alsa.getSample (c, i) - jack.getSample (c, i)));

        std::cout << "Channel " << (c + 1) << ": level ALSA " << juce::String (levelOf (alsa, c), 4) << " dB, JACK "
                  << juce::String (levelOf (jack, c), 4) << " dB, difference " << juce::String (levelDifference, 4)
                  << " dB; spectrum peak at " << peakHz << " Hz, largest difference within 60 dB of it "
                  << juce::String (spectrumDifferenceDb, 4) << " dB; largest sample difference " << most << std::endl;
        EXPECT_LT (std::abs (levelDifference), 0.1);
        EXPECT_LT (spectrumDifferenceDb, 0.1);
        EXPECT_NEAR (peakHz, sineHz, rate / 4096);
    }
}
