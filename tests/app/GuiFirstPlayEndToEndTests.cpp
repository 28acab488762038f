// The first take after a session is opened, in the real application on a stand-in sound card:
// it starts as every later take of the same scene does, without a burst at full scale.

#include "DeviceEndToEnd.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ProjectSerializer.h"
#include "model/SpaceObject.h"

namespace
{
constexpr double kRate = 48000.0;

/** A session folder holding one wave looper in the middle of the room that plays a stereo sine
    of the folder's own. */
bool writeSession (const juce::File& folder)
{
    const auto file = folder.getChildFile ("audio/sine.wav");
    if (! file.getParentDirectory().createDirectory())
        return false;

    juce::AudioBuffer<float> sine (2, (int) kRate);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (ch, i, 0.95f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (ch == 0 ? 220.0 : 330.0) * i / kRate));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), kRate, 2, 32, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples()))
        return false;
    writer.reset();

    auto document = Composition::createDefault();
    auto object = SpaceObject::createDefault ("Sine", SpaceObjectType::WaveLooper);
    object.setProperty (IDs::posX, 0.5, nullptr).setProperty (IDs::posY, 0.5, nullptr).setProperty (IDs::posZ, 0.5, nullptr);
    object.setProperty (IDs::audioFile, file.getFullPathName(), nullptr);
    document.getChildWithName (IDs::spaces).getChild (0).getChildWithName (IDs::objects).appendChild (object, nullptr);
    return folder.getChildFile ("session.json").replaceWithText (ProjectSerializer::toJSON (document));
}

/** The loudest sample of the first five milliseconds of a take's mix. */
float startPeakOf (const juce::File& mix)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (mix.createInputStream().release(), true));
    if (reader == nullptr)
        return -1.0f;

    juce::AudioBuffer<float> start (2, 240);
    reader->read (&start, 0, 240, 0, true, true);
    return juce::jmax (start.getMagnitude (0, 0, 240), start.getMagnitude (1, 0, 240));
}
} // namespace

// Ten first takes after an open, two runs of the application: five opens in each, the first of a
// run right after its start. A later take of the same open shows how the scene starts once it
// has played.
TEST (GuiFirstPlayEndToEnd, TheFirstTakeAfterOpeningASessionStartsAsTheLaterOnes)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    juce::StringArray firstTakes;
    float loudestFirst = 0.0f, loudestLater = 0.0f;

    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE ("run " + juce::String (run + 1));
        RunningApp app ("First.quendo", { .withAudioOutput = true, .prepareHome = [] (const juce::File& home) {
                                             return writeSession (home.getChildFile ("First.quendo"))
                                                    && writeSession (home.getChildFile ("Second.quendo"));
                                         } });
        ASSERT_TRUE (app.isStarted());
        ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
        const apptest::TransportButtons transport (apptest::WindowLayout (app.width, app.height));

        for (int open = 0; open < 5; ++open)
        {
            // Two sessions in turn, so that the title tells when each open is done.
            const auto name = juce::String (open % 2 == 0 ? "First" : "Second");
            ASSERT_TRUE (app.answerChooserWith (app.getHome().getChildFile (name + ".quendo"), app.getHome().getChildFile ("chooser.txt")));
            devicetest::user ({ "windowfocus", "--sync", app.window });
            devicetest::user ({ "key", "ctrl+o" });
            ASSERT_TRUE (x11test::waitFor ([&] { return x11test::findWindowsNamed (name + " - Tolvo").size() == 1; }, 15000)) << app.getLog();

            for (int take = 0; take < 2; ++take)
            {
                const auto takesBefore = devicetest::revealedFolders (app).size();
                ASSERT_GT (devicetest::recordAWhile (app, transport), 240) << app.getLog();
                const auto peak = startPeakOf (juce::File (devicetest::revealedFolders (app)[takesBefore]).getChildFile ("Mix.wav"));
                ASSERT_GE (peak, 0.0f) << "the take reads";

                if (take == 0)
                {
                    firstTakes.add (juce::String (peak, 3));
                    loudestFirst = juce::jmax (loudestFirst, peak);
                }
                else
                {
                    loudestLater = juce::jmax (loudestLater, peak);
                }
            }
        }

        devicetest::user ({ "windowfocus", "--sync", app.window });
        devicetest::user ({ "key", "ctrl+q" });
        ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    }

    std::printf ("first takes after an open peak at %s in their first 5 ms; later takes at most %.3f\n",
                 firstTakes.joinIntoString (", ").toRawUTF8(), loudestLater);
    EXPECT_GT (loudestLater, 0.05f) << "the scene sounds";
    EXPECT_LT (loudestLater, 0.8f);
    EXPECT_LE (loudestFirst, 0.95f) << "no first take starts near full scale: " << firstTakes.joinIntoString (", ");
}
