// The engine with real third-party plug-ins nobody here wrote: Debian's zam-plugins, 17 VST3
// bundles (11 of them mono) in /usr/lib/vst3. Each test is skipped, saying so, on a machine
// without the bundle.
//
// Each bundle is heard: in an object's chain, it keeps the object's place in the stereo field (a
// mono one runs once per channel), settings made in its own window change the sound and come back
// after a save and a reopen, an exposed parameter acts from the document, and the parameter's
// values read and take text in the plug-in's own units.

#include "EngineScene.h"
#include "audio/PluginManager.h"
#include "ui/inspector/PluginParameterText.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
using Use = PluginChannelLayout::Use;

struct Setting
{
    const char* parameter;
    const char* typed; // in the plug-in's own units
};

struct ZamCase
{
    const char* bundle;
    Use use;
    /** Settings that make the plug-in clearly quieter on a 440 Hz sine; none for a plug-in that
        offers no parameter a host may automate (it is heard with its own settings). */
    std::vector<Setting> quieter;
    /** ZamHeadX2 loads its impulse responses once, when it is made, for the rate its plug-in
        library last ran at (44.1 kHz before any of its instances ran), and keeps them at any
        other rate: the first instance in a process at 48 kHz passes its input unchanged. The
        plug-in's own fault, so the test lets an instance run at the device's rate first. */
    bool madeAtTheLastRateItRan = false;
};

const ZamCase zamCases[] = {
    { "ZaMaximX2", Use::stereo, { { "Output Ceiling", "-30" } } },
    { "ZaMultiComp", Use::dualMono, { { "Master Trim", "-12" } } },
    { "ZaMultiCompX2", Use::stereo, { { "Master Trim", "-12" } } },
    { "ZamAutoSat", Use::dualMono, {} },
    { "ZamComp", Use::dualMono, { { "Threshold", "-80" } } },
    { "ZamCompX2", Use::stereo, { { "Threshold", "-80" } } },
    { "ZamDelay", Use::dualMono, { { "Output Gain", "-60" } } },
    { "ZamDynamicEQ", Use::dualMono, { { "Threshold", "-80" }, { "Detect Frequency", "440" }, { "Target Frequency", "440" } } },
    { "ZamEQ2", Use::dualMono, { { "Master Gain", "-12" } } },
    { "ZamGEQ31", Use::dualMono, { { "Master Gain", "-30" } } },
    { "ZamGate", Use::dualMono, { { "Threshold", "0" } } },
    { "ZamGateX2", Use::stereo, { { "Threshold", "0" } } },
    { "ZamGrains", Use::dualMono, { { "Output Gain", "-60" } } },
    { "ZamHeadX2", Use::stereo, { { "Width", "2.5" } }, true },
    { "ZamPhono", Use::dualMono, { { "Reproduction/Production", "1" } } },
    { "ZamTube", Use::dualMono, { { "Input level", "-30" } } },
    { "ZamVerb", Use::stereo, { { "Master level", "-30" } } },
};

void PrintTo (const ZamCase& c, std::ostream* os)
{
    *os << c.bundle;
}

int findParameter (const juce::AudioProcessor& plugin, const juce::String& name)
{
    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getName (64) == name)
            return i;
    return -1;
}

/** One object in the middle of the room playing a 440 Hz sine, left twice as loud as right,
    through the bundle's plug-in, slot "z". */
struct ZamScene
{
    explicit ZamScene (const juce::PluginDescription& d) : description (d)
    {
        plugins.getKnownPluginList().addType (description);
        scene.engine.setCrossfadeTime (0.0f);
        const auto sine = scene.files.write ("sine", "wav", TestAudioFiles::make (2, (int) kRate, [] (int c, int i) {
                                                 return (c == 0 ? 0.25f : 0.125f) * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / (float) kRate);
                                             }));
        object = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 1.0f, 1.0f, sine);
        juce::ValueTree fx (IDs::fxChain);
        fx.appendChild (makePluginEffect ("z", description, {}), nullptr);
        object.appendChild (fx, nullptr);

        // As the application does: the device runs before the space is observed, so the plug-ins
        // are made at its rate (ZamHeadX2 loads its responses for the rate it is made at).
        scene.device.start();
        scene.engine.observeSpace (scene.space());
        scene.engine.getTransport().play();
    }

    juce::ValueTree effect() const { return object.getChildWithName (IDs::fxChain).getChild (0); }
    juce::AudioProcessor* plugin() { return scene.engine.getPluginProcessor (EngineScene::uuidOf (object), false, "z"); }

    /** The RMS of each channel once the last change has settled (the delay's and the reverb's
        tails, the compressors' releases). */
    std::pair<float, float> levels()
    {
        scene.device.renderSeconds (1.5);
        const auto out = scene.device.renderSeconds (0.5);
        return { out.getRMSLevel (0, 0, out.getNumSamples()), out.getRMSLevel (1, 0, out.getNumSamples()) };
    }

    PluginManager plugins;
    juce::PluginDescription description;
    EngineScene scene { kRate, kBlock, &plugins };
    juce::ValueTree object;
};

class ZamPlugins : public ::testing::TestWithParam<ZamCase>
{
};
} // namespace

TEST_P (ZamPlugins, IsHeardKeepsItsSettingsAndShowsItsOwnUnits)
{
    const auto& c = GetParam();
    const juce::File bundle ("/usr/lib/vst3/" + juce::String (c.bundle) + ".vst3");
    if (! bundle.isDirectory())
        GTEST_SKIP() << bundle.getFullPathName() << " is not installed (Debian's zam-plugins)";

    const auto description = PluginFixtures::describe (bundle);
    ASSERT_EQ (description.name, c.bundle);
    if (c.madeAtTheLastRateItRan)
    {
        juce::String error;
        if (auto earlier = juce::VST3PluginFormat().createInstanceFromDescription (description, kRate, kBlock, error))
            earlier->prepareToPlay (kRate, kBlock);
    }
    ZamScene s (description);
    ASSERT_NE (s.plugin(), nullptr) << "the slot was made";
    const auto* chain = s.scene.engine.getChain (EngineScene::uuidOf (s.object));
    ASSERT_EQ (chain->effectChain->getHostedPlugin (0)->getUse(), c.use);

    // Its own settings: a mono plug-in leaves each channel where it was (a mono sum would not).
    const auto [left, right] = s.levels();
    ASSERT_GT (left, 0.001f);
    if (c.use == Use::dualMono)
        EXPECT_NEAR (left / right, 2.0f, 0.25f);

    s.effect().setProperty (IDs::enabled, false, nullptr);
    const auto off = s.levels().first;
    s.effect().setProperty (IDs::enabled, true, nullptr);

    if (c.quieter.empty())
    {
        EXPECT_GT (std::abs (left / off - 1.0f), 0.3f) << "\"On\" is heard";
        return;
    }

    // Set as in its own window (a gesture around each edit), typed in its own units.
    std::vector<std::pair<int, float>> values;
    for (const auto& setting : c.quieter)
    {
        auto* plugin = s.plugin();
        const auto index = findParameter (*plugin, setting.parameter);
        ASSERT_GE (index, 0) << setting.parameter;
        auto& parameter = *plugin->getParameters()[index];
        EXPECT_TRUE (PluginParameterText::isOffered (parameter)) << setting.parameter;
        const auto value = PluginParameterText::parse (parameter, setting.typed);
        ASSERT_TRUE (value.has_value());
        values.emplace_back (index, *value);

        const auto shown = PluginParameterText::format (parameter, *value);
        if (const auto unit = parameter.getLabel().trim(); unit.isNotEmpty())
            EXPECT_TRUE (shown.endsWith (" " + unit)) << shown;
        EXPECT_NEAR (PluginParameterText::parse (parameter, shown).value_or (-1.0f), *value, 1.0e-3f) << shown;

        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (*value);
        parameter.endChangeGesture();
    }
    const auto quiet = s.levels().first;
    EXPECT_LT (quiet, 0.7f * left) << "its settings are heard";
    EXPECT_GT (std::abs (quiet / off - 1.0f), 0.3f) << "\"On\" is heard";

    // Saved, then the space opened again: a new instance, as it was.
    s.scene.engine.capturePluginStates();
    s.scene.engine.observeSpace (s.scene.space());
    s.scene.engine.getTransport().play();
    for (const auto& [index, value] : values)
        EXPECT_NEAR (s.plugin()->getParameters()[index]->getValue(), value, 1.0e-4f);
    EXPECT_NEAR (s.levels().first, quiet, 0.05f * quiet + 1.0e-4f);

    // Exposed, the first setting acts from the document: back to its default, then as typed.
    const auto [index, value] = values.front();
    const auto defaultValue = s.plugin()->getParameters()[index]->getDefaultValue();
    juce::ValueTree exposed (IDs::exposedParams);
    exposed.appendChild (makeExposedParam (index, 0.0, 1.0, value), nullptr);
    s.effect().appendChild (exposed, nullptr);
    auto param = exposed.getChild (0);
    param.setProperty (IDs::paramValue, (double) defaultValue, nullptr);
    EXPECT_GT (s.levels().first, 0.5f * (left + quiet));
    param.setProperty (IDs::paramValue, (double) value, nullptr);
    EXPECT_NEAR (s.levels().first, quiet, 0.05f * quiet + 1.0e-4f);

    // Stopped, an edit in its window and a save at once: the save holds the edit.
    s.scene.engine.getTransport().stop();
    auto& edited = *s.plugin()->getParameters()[index];
    edited.beginChangeGesture();
    edited.setValueNotifyingHost (defaultValue);
    edited.endChangeGesture();
    s.scene.engine.capturePluginStates();
    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (s.effect()[IDs::pluginState].toString()));
    juce::String error;
    auto reopened = juce::VST3PluginFormat().createInstanceFromDescription (description, kRate, kBlock, error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (reopened->getParameters()[index]->getValue(), defaultValue, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (InstalledBundles, ZamPlugins, ::testing::ValuesIn (zamCases),
                          [] (const ::testing::TestParamInfo<ZamCase>& info) { return std::string (info.param.bundle); });

TEST (ZamPluginText, AValueTypedInThePluginsUnitsComesBackAsTyped)
{
    const juce::File bundle ("/usr/lib/vst3/ZamComp.vst3");
    if (! bundle.isDirectory())
        GTEST_SKIP() << bundle.getFullPathName() << " is not installed (Debian's zam-plugins)";

    juce::String error;
    auto plugin = juce::VST3PluginFormat().createInstanceFromDescription (PluginFixtures::describe (bundle), kRate, kBlock, error);
    ASSERT_NE (plugin, nullptr) << error;

    // The plug-in's own text for the float it is handed reads -15.999999 and 9.999999.
    const struct
    {
        const char* parameter;
        const char* typed;
        const char* shown;
    } cases[] = {
        { "Threshold", "-16", "-16.0 dB" },
        { "Attack", "10", "10.0 ms" },
        { "Threshold", "-15.5 dB", "-15.5 dB" },
        { "Makeup", "3.3", "3.3 dB" },
    };
    for (const auto& c : cases)
    {
        const auto index = findParameter (*plugin, c.parameter);
        ASSERT_GE (index, 0) << c.parameter;
        auto& parameter = *plugin->getParameters()[index];
        const auto value = PluginParameterText::parse (parameter, c.typed);
        ASSERT_TRUE (value.has_value());
        parameter.setValue (*value);
        EXPECT_EQ (PluginParameterText::format (parameter, parameter.getValue()), c.shown) << c.typed;
    }
}
