#include "EngineScene.h"
#include "model/ParameterRanges.h"
#include "model/ProjectSerializer.h"
#include "model/SessionManager.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
/** A session as a file brings it: a looper on a DC file and a step sequencer on noise, with the
    given values written over their own. */
juce::String sessionText (const juce::File& dc, const juce::File& noise, const juce::NamedValueSet& values)
{
    auto root = Composition::createDefault();
    auto objects = root.getChild (0).getChild (0).getChildWithName (IDs::objects);
    for (const auto& [type, file] : { std::pair (SpaceObjectType::WaveLooper, dc), std::pair (SpaceObjectType::StepSequencer, noise) })
    {
        auto node = EngineScene::makeObject (type, 0.5f, 0.5f, 0.5f, file);
        node.setProperty (IDs::uuid, type == SpaceObjectType::WaveLooper ? "a" : "b", nullptr);
        node.setProperty (IDs::stepPattern, "11111111", nullptr);
        for (const auto& v : values)
            node.setProperty (v.name, v.value, nullptr);
        objects.appendChild (node, nullptr);
    }
    return ProjectSerializer::toJSON (root);
}

/** Opens the text as a session folder and renders a second of it. */
juce::AudioBuffer<float> renderOpened (const juce::String& text, juce::ValueTree* looperAfterwards = nullptr)
{
    EngineScene scene;
    SessionManager sessions (scene.composition, scene.engine);
    sessions.setDialogs ({});
    const auto folder = scene.files.getFolder().getChildFile ("Loaded.quendo");
    folder.createDirectory();
    folder.getChildFile ("session.json").replaceWithText (text);

    bool opened = false;
    sessions.loadSession (folder, [&opened] (bool ok) { opened = ok; });
    EXPECT_TRUE (opened);
    if (looperAfterwards != nullptr)
        *looperAfterwards = scene.objects().getChildWithProperty (IDs::uuid, "a").createCopy();

    scene.startPlaying (0);
    return scene.device.renderSeconds (1.0);
}
} // namespace

TEST (OutOfRangeValues, FromAFileTheyPlayAsTheNearestValueTheControlsAllow)
{
    TestAudioFiles files;
    juce::Random random (3);
    const auto dc = files.write ("dc", "wav", TestAudioFiles::constant (1, 48000, 0.2f));
    const auto noise = files.write ("noise", "wav", TestAudioFiles::make (1, 4800, [&random] (int, int) { return random.nextFloat() - 0.5f; }));

    juce::NamedValueSet outside, clamped;
    outside.set (IDs::posX, 7.0);
    outside.set (IDs::posY, -3.0);
    outside.set (IDs::posZ, -1.0e30); // a level of 1 - 0.9 z: a full-scale square unbounded
    outside.set (IDs::gain, 50.0);
    outside.set (IDs::seqTempo, 1.0e6); // faster than any step: DC unbounded
    for (const auto& v : outside)
        clamped.set (v.name, ParameterRanges::clamp (v.name, (double) v.value));
    EXPECT_EQ ((double) clamped[IDs::posZ], 0.0);
    EXPECT_EQ ((double) clamped[IDs::seqTempo], 999.0);

    juce::ValueTree looper;
    const auto fromFile = renderOpened (sessionText (dc, noise, outside), &looper);
    const auto bounded = renderOpened (sessionText (dc, noise, clamped));

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_GT (bounded.getRMSLevel (channel, 0, bounded.getNumSamples()), 0.01f);
        EXPECT_LT (bounded.getMagnitude (channel, 0, bounded.getNumSamples()), 0.99f);
        EXPECT_FLOAT_EQ (fromFile.getRMSLevel (channel, 0, fromFile.getNumSamples()),
                         bounded.getRMSLevel (channel, 0, bounded.getNumSamples()));
        for (int i = 0; i < fromFile.getNumSamples(); ++i)
            ASSERT_EQ (fromFile.getSample (channel, i), bounded.getSample (channel, i)) << "channel " << channel << " sample " << i;
    }

    // The document keeps what the file says.
    EXPECT_EQ ((double) looper[IDs::posZ], -1.0e30);
    EXPECT_EQ ((double) looper[IDs::seqTempo], 1.0e6);
}

TEST (OutOfRangeValues, TheTableHoldsTheControlsRanges)
{
    // clang-format off
    const std::tuple<juce::Identifier, double, double, double> cases[] {
        { IDs::posZ, -1.0e30, 0.0, 0.0 },  { IDs::posX, 1.5, 1.0, 0.0 },      { IDs::seqTempo, 1.0e6, 999.0, 20.0 },
        { IDs::gain, -1.0, 0.0, 0.0 },     { IDs::seqAttack, 0.0, 0.001, 0.001 }, { IDs::grainDensity, 100.0, 64.0, 1.0 },
        { IDs::playbackRate, -9.0, -2.0, -2.0 },
    };
    // clang-format on
    for (const auto& [key, value, expected, forNaN] : cases)
    {
        EXPECT_EQ (ParameterRanges::clamp (key, value), expected) << key.toString();
        EXPECT_EQ (ParameterRanges::clamp (key, std::numeric_limits<double>::quiet_NaN()), forNaN) << key.toString();
    }

    // Stored types stay: an int stays an int, text without a range stays text.
    EXPECT_TRUE (ParameterRanges::clamp (IDs::numSteps, juce::var (40)).isInt());
    EXPECT_EQ ((int) ParameterRanges::clamp (IDs::numSteps, juce::var (40)), 16);
    EXPECT_EQ (ParameterRanges::clamp (IDs::name, juce::var ("x")).toString(), "x");
    EXPECT_EQ ((double) ParameterRanges::clamp (IDs::lfoRate, juce::var (1.0e6)), 1.0e6);
}
