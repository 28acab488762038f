#include "EngineScene.h"
#include "audio/HrtfBinauralDecoder.h"

#include <gtest/gtest.h>

#include <random>

using namespace enginetest;

namespace
{
/** Pink noise (Paul Kellet's economy filter over white noise), quiet enough that the master
    limiter's first stage stays below its threshold in both modes: the limiter then only adds its
    fixed make-up gain, the same to both. */
juce::AudioBuffer<float> pinkNoise (int frames, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> white (-1.0f, 1.0f);
    juce::AudioBuffer<float> b (2, frames);
    for (int ch = 0; ch < 2; ++ch)
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
        for (int i = 0; i < frames; ++i)
        {
            const float w = white (rng);
            b0 = 0.99765f * b0 + w * 0.0990460f;
            b1 = 0.96300f * b1 + w * 0.2965164f;
            b2 = 0.57000f * b2 + w * 1.0526913f;
            b.setSample (ch, i, 0.02f * (b0 + b1 + b2 + w * 0.1848f));
        }
    }
    return b;
}

/** The level of a scene of one object at a place, in dBFS: the power of both channels over a
    second of output, after the ramps have settled. */
double levelOf (int outputMode, float x, float y, float z, const juce::AudioBuffer<float>& signal)
{
    EngineScene scene;
    scene.composition.setOutputMode (outputMode);
    scene.addObject (SpaceObjectType::WaveLooper, x, y, z, scene.files.write ("noise", "wav", signal));
    scene.startPlaying();

    const auto out = scene.device.renderSeconds (1.0);
    double power = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        power += juce::square ((double) out.getRMSLevel (ch, 0, out.getNumSamples())) / 2.0;
    return 10.0 * std::log10 (power);
}
} // namespace

// The same scene heard through headphones (binaural) and through speakers (stereo) was about
// 16 dB quieter in binaural, so switching modes sounded like a fault: the decoder's make-up gain
// brings objects around the middle of the room to the same loudness in both modes. Towards the
// edges each mode keeps its own distance law, so they part there; those levels are printed.
TEST (BinauralLoudness, ObjectsAroundTheMiddleSoundAsLoudInBothModes)
{
    const auto pink = pinkNoise ((int) kRate, 5);
    const auto white = [] {
        std::mt19937 rng (9);
        std::uniform_real_distribution<float> noise (-0.2f, 0.2f);
        return TestAudioFiles::make (2, (int) kRate, [&] (int, int) { return noise (rng); });
    }();

    // The middle of the room and 0.1 off it along each axis, which must match; two places off
    // it along all three axes, and the edges, are only printed.
    struct Place
    {
        float x, y, z;
        const char* where;
    };
    const Place places[] = {
        { 0.5f, 0.5f, 0.5f, "middle" },
        { 0.4f, 0.5f, 0.5f, "middle" },
        { 0.6f, 0.5f, 0.5f, "middle" },
        { 0.5f, 0.4f, 0.5f, "middle" },
        { 0.5f, 0.6f, 0.5f, "middle" },
        { 0.5f, 0.5f, 0.4f, "middle" },
        { 0.5f, 0.5f, 0.6f, "middle" },
        { 0.4f, 0.6f, 0.4f, "near" },
        { 0.6f, 0.4f, 0.6f, "near" },
        { 0.5f, 0.5f, 0.0f, "edge" },
        { 0.5f, 0.5f, 1.0f, "edge" },
        { 0.0f, 0.5f, 0.5f, "edge" },
        { 1.0f, 0.5f, 0.5f, "edge" },
        { 0.5f, 1.0f, 0.5f, "edge" },
        { 0.5f, 0.0f, 0.5f, "edge" },
        { 0.0f, 0.0f, 0.0f, "edge" },
    };

    std::printf ("binaural make-up gain %.3f (%+.2f dB)\n", HrtfBinauralDecoder::kMakeUpGain,
                 juce::Decibels::gainToDecibels (HrtfBinauralDecoder::kMakeUpGain));
    std::printf ("signal  place            stereo    binaural  difference (dB)\n");

    // Pink noise stands for music; white noise, printed beside it, weighs the highs more.
    for (const auto& [name, signal] : { std::pair { "pink ", &pink }, std::pair { "white", &white } })
    {
        for (const auto& p : places)
        {
            const double stereo = levelOf (0, p.x, p.y, p.z, *signal);
            const double binaural = levelOf (1, p.x, p.y, p.z, *signal);
            std::printf ("%s   %.1f %.1f %.1f %-7s %7.2f   %7.2f   %+6.2f\n", name, p.x, p.y, p.z, p.where, stereo, binaural,
                         binaural - stereo);

            if (signal == &pink && juce::String (p.where) == "middle")
                EXPECT_NEAR (binaural, stereo, 2.0) << "at " << p.x << ", " << p.y << ", " << p.z;
        }
    }
}
