#include "EngineScene.h"
#include "model/ParameterRanges.h"
#include "model/ProjectSerializer.h"
#include "model/SessionManager.h"
#include "model/SpaceObject.h"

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

/** Opens the text as a session folder, lets `edit` change the opened looper's node (uuid "a")
    as a user's edit would, starts playing and hands the scene to `play`. */
void playOpened (const juce::String& text, const std::function<void (juce::ValueTree&)>& edit,
                 const std::function<void (EngineScene&)>& play)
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

    auto looper = scene.objects().getChildWithProperty (IDs::uuid, "a");
    if (edit)
        edit (looper);

    scene.startPlaying (0);
    play (scene);
}

/** Opens the text as a session folder and renders a second of it. */
juce::AudioBuffer<float> renderOpened (const juce::String& text, juce::ValueTree* looperAfterwards = nullptr,
                                       const std::function<void (juce::ValueTree&)>& edit = {})
{
    juce::AudioBuffer<float> out;
    playOpened (
        text,
        [&] (juce::ValueTree& looper) {
            if (edit)
                edit (looper);
            if (looperAfterwards != nullptr)
                *looperAfterwards = looper.createCopy();
        },
        [&out] (EngineScene& scene) { out = scene.device.renderSeconds (1.0); });
    return out;
}

/** A session of one looper (uuid "a") whose gain an LFO moves, with the given LFO settings. A
    file cannot hold an infinity as a number of its own: it holds one as a number beyond a
    double's range, which reads as one. */
juce::String lfoSessionText (const juce::File& file, const juce::NamedValueSet& settings)
{
    auto root = Composition::createDefault();
    auto node = EngineScene::makeObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f, file);
    node.setProperty (IDs::uuid, "a", nullptr);

    auto lfo = SpaceObject::createLFONode (IDs::gain.toString());
    lfo.setProperty (IDs::lfoDepth, 1.0, nullptr);
    for (const auto& v : settings)
    {
        const double d = v.value;
        lfo.setProperty (v.name, std::isinf (d) ? juce::var (d > 0.0 ? "+infinity" : "-infinity") : v.value, nullptr);
    }
    node.appendChild (lfo, nullptr);
    root.getChild (0).getChild (0).getChildWithName (IDs::objects).appendChild (node, nullptr);

    return ProjectSerializer::toJSON (root).replace ("\"+infinity\"", "1e999").replace ("\"-infinity\"", "-1e999");
}

double meanOf (const juce::AudioBuffer<float>& b, int channel)
{
    double sum = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        sum += b.getSample (channel, i);
    return sum / b.getNumSamples();
}

constexpr double infinity = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();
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

TEST (OutOfRangeValues, LFOSettingsPlayAsTheNearestValueTheEditorAllows)
{
    // A sine of 64-sample periods fills every block with whole periods, so whatever gain the LFO
    // gives a block, the output's mean stays at 0: any offset it shows comes from elsewhere.
    TestAudioFiles files;
    const auto sine = files.write ("sine", "wav", TestAudioFiles::make (1, 48000, [] (int, int i) {
                                       return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * i / 64.0);
                                   }));

    struct Case
    {
        juce::Identifier key;
        double stored, bounded;
    };
    // An LFO shape beyond the editor's choices is a shape the LFO does not know: it moves nothing.
    // clang-format off
    const Case cases[] {
        { IDs::lfoRate, 1.0e9, 20.0 },               { IDs::lfoRate, infinity, 20.0 },     { IDs::lfoRate, -infinity, 1.0 / 60.0 },
        { IDs::lfoRate, notANumber, 1.0 / 60.0 },    { IDs::lfoRate, 0.0, 1.0 / 60.0 },    { IDs::lfoDepth, 1.0e30, 1.0 },
        { IDs::lfoDepth, -infinity, 0.0 },           { IDs::lfoDepth, notANumber, 0.0 },   { IDs::lfoPhase, 7.25, 1.0 },
        { IDs::lfoPhase, notANumber, 0.0 },          { IDs::lfoOffset, infinity, 1.0 },    { IDs::lfoOffset, -1.0e9, -1.0 },
        { IDs::lfoOffset, notANumber, -1.0 },        { IDs::lfoShape, 1.0e300, 7.0 },      { IDs::lfoShape, -infinity, 7.0 },
        { IDs::lfoShape, notANumber, 7.0 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.toString() + " " + juce::String (c.stored));
        juce::NamedValueSet bounded, stored;
        bounded.set (c.key, c.bounded);
        stored.set (c.key, c.stored);

        juce::ValueTree opened;
        const auto reference = renderOpened (lfoSessionText (sine, bounded));
        std::vector<std::pair<const char*, juce::AudioBuffer<float>>> renders;

        // Read when the session opens (a JSON file holds no NaN), and from an edit afterwards.
        if (! std::isnan (c.stored))
        {
            renders.emplace_back ("opened", renderOpened (lfoSessionText (sine, stored), &opened));
            EXPECT_EQ (opened.getChildWithName (IDs::lfo)[c.key].toString(), juce::var (c.stored).toString()) << "the document keeps what the file says";
        }
        renders.emplace_back ("edited", renderOpened (lfoSessionText (sine, {}), nullptr, [&c] (juce::ValueTree& looper) {
                                  looper.getChildWithName (IDs::lfo).setProperty (c.key, c.stored, nullptr);
                              }));

        for (const auto& [how, out] : renders)
            for (int channel = 0; channel < 2; ++channel)
            {
                SCOPED_TRACE (how);
                EXPECT_GT (out.getRMSLevel (channel, 0, out.getNumSamples()), 0.05f) << "sounds";
                EXPECT_LT (std::abs (meanOf (out, channel)), 1.0e-3) << "no offset (-60 dBFS)";
                int firstDifference = -1;
                for (int i = 0; i < out.getNumSamples() && firstDifference < 0; ++i)
                    if (out.getSample (channel, i) != reference.getSample (channel, i))
                        firstDifference = i;
                EXPECT_EQ (firstDifference, -1) << "plays as the bounded value, sample for sample (channel " << channel << ")";
            }
    }
}

TEST (OutOfRangeValues, SampleAndHoldSlewIsHeldToTheEditorsRange)
{
    // One random step held for a minute (rate 1/60 Hz): after one block the LFO is h (1 - k) on
    // its way to the drawn value h, after two h (1 - k^2), with k = exp (-block / slew). Their
    // ratio 1 + k shows the slew in use whatever h was drawn; without a slew it is 1.
    TestAudioFiles files;
    const auto dc = files.write ("dc", "wav", TestAudioFiles::constant (1, 48000, 0.2f));

    const auto ratioFor = [] (double slew) {
        return slew > 0.0 ? 1.0 + std::exp (-((double) kBlock / kRate) / slew) : 1.0;
    };

    struct Case
    {
        double stored, bounded;
    };

    for (const auto c : { Case { 1.0e9, 1.0 }, Case { infinity, 1.0 }, Case { 2.0, 1.0 }, Case { 0.5, 0.5 }, Case { -5.0, 0.0 },
                          Case { notANumber, 0.0 } })
    {
        SCOPED_TRACE (c.stored);
        juce::NamedValueSet settings;
        settings.set (IDs::lfoShape, (int) LFOShape::SampleAndHold);
        settings.set (IDs::lfoRate, 1.0 / 60.0);

        const auto play = [&] (EngineScene& scene) {
            scene.device.render (1);
            const auto first = scene.engine.getLFOCurrentValue ("a", IDs::gain);
            scene.device.render (1);
            const auto second = scene.engine.getLFOCurrentValue ("a", IDs::gain);
            EXPECT_NEAR (second / first, ratioFor (c.bounded), 1.0e-4);
        };

        if (! std::isnan (c.stored))
        {
            auto fromFile = settings;
            fromFile.set (IDs::lfoSlew, c.stored);
            playOpened (lfoSessionText (dc, fromFile), {}, play);
        }
        playOpened (
            lfoSessionText (dc, settings),
            [c] (juce::ValueTree& looper) { looper.getChildWithName (IDs::lfo).setProperty (IDs::lfoSlew, c.stored, nullptr); },
            play);
    }
}
