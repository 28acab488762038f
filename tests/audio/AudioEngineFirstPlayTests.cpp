#include "EngineScene.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
/** The loudest sample of the first five milliseconds of each of `plays` plays of the scene's
    space, observed as a session that was just opened on a running device, once its file has
    loaded: play, five milliseconds, a moment more, stop. */
std::vector<float> firstMillisecondsOfPlays (EngineScene& scene, int plays)
{
    scene.device.start();
    scene.engine.observeSpace (scene.space());

    // As a user plays once the session shows: its file has reached the looper.
    const auto uuid = EngineScene::uuidOf (scene.objects().getChild (0));
    AudioEngine::WaveformInfo info;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return scene.engine.getWaveformInfo (uuid, info); }, 5000));
    scene.device.render (60); // the device runs on, the new space faded in, while nothing plays yet

    std::vector<float> peaks;
    for (int play = 0; play < plays; ++play)
    {
        scene.engine.getTransport().play();
        const auto start = scene.device.render (1, 240); // 5 ms at 48 kHz
        peaks.push_back (juce::jmax (peakOf (start, 0), peakOf (start, 1)));
        scene.device.render (20);
        scene.engine.getTransport().stop();
        scene.device.render (4);
    }
    return peaks;
}
} // namespace

// A take started right after a session was opened began with a burst at full scale, where every
// later play of the same scene started well below it: the master limiter's output gain glided
// down from the gain of its default threshold over its first block, and a new object's level
// glided down from unity to its place's. Every play, the first included, starts as the later ones.
TEST (AudioEngineFirstPlay, TheFirstPlayAfterOpeningStartsAsTheLaterOnes)
{
    struct Case
    {
        const char* name;
        int outputMode;
        float x, y, z;
    };
    const Case cases[] = {
        { "stereo, in the middle", 0, 0.5f, 0.5f, 0.5f },
        { "stereo, high up", 0, 0.3f, 0.8f, 0.8f },
        { "binaural, in the middle", 1, 0.5f, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineScene scene;
        scene.composition.setOutputMode (c.outputMode);

        // A stereo sine whose later plays peak around 0.7 at the output in stereo, as in a user's scene.
        const auto sine = TestAudioFiles::make (2, (int) kRate, [] (int ch, int i) {
            return 0.75f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (ch == 0 ? 220.0 : 330.0) * i / kRate);
        });
        scene.addObject (SpaceObjectType::WaveLooper, c.x, c.y, c.z, scene.files.write ("sine", "wav", sine));

        const auto peaks = firstMillisecondsOfPlays (scene, 4);
        for (size_t play = 0; play < peaks.size(); ++play)
            std::printf ("[ %s ] play %d: peak of the first 5 ms %.3f\n", c.name, (int) play + 1, peaks[play]);

        const float later = peaks.back();
        EXPECT_GT (later, 0.05f) << "the scene sounds";
        EXPECT_LT (later, 0.8f);
        EXPECT_LE (peaks.front(), 0.95f) << "no burst near full scale";
        // Plays differ a little at their start: the limiter's envelope is held from the last
        // play's end while stopped, so the later plays' first samples are a little more
        // compressed; the binaural decoder's history holds the last play's end too.
        EXPECT_NEAR (peaks.front(), later, 0.25f * later) << "the first play starts as the later ones";
    }
}
