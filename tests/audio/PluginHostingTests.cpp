/*
 * Takes the gain fixture from a scan to sound: a worker writes its description to a file, the
 * format manager creates an instance from that description, and the test then moves parameters,
 * processes a sine and restores a saved state. Each check compares one output sample with the
 * known input, so a gain shows as a plain ratio. The steps build on each other, since one instance
 * carries its settings from block to block.
 */
#include <gtest/gtest.h>

#include "audio/PluginManager.h"
#include "support/PluginFixtures.h"

using namespace PluginFixtures;

namespace
{
/** The good fixture's description as the scan worker reports it. */
juce::PluginDescription describeGainFixture()
{
    const TemporaryFolder temp;
    const auto output = temp.getChildFile ("result.pluginscan");
    runTolvo ({ "--scan-plugin", "--format", "VST3", "--id", gain.getFullPathName(), "--output", output.getFullPathName() },
              temp.get());

    juce::PluginDescription description;

    // If the worker wrote nothing, or XML without a child element, the description stays empty,
    // and the caller's check of the name stops the test before anything is created from it.
    if (const auto xml = juce::parseXML (output); xml != nullptr && xml->getFirstChildElement() != nullptr)
        description.loadFromXml (*xml->getFirstChildElement());

    return description;
}

// The processor keeps ownership of the parameter, so the pointer is good only while the instance
// lives. A missing name gives null, which the test asserts against before use.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}

/** One block of a 440 Hz sine at 0.5 on both channels, run through the plug-in. */
juce::AudioBuffer<float> processSine (juce::AudioProcessor& processor, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / 48000.0f);
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value);
    }

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return buffer;
}

/** The output sample over the input sample at a point where the sine is well away from zero. */
float ratioToInput (const juce::AudioBuffer<float>& output, int channel)
{
    constexpr int index = 27; // 440 Hz at 48 kHz: a quarter period in, near the sine's peak
    const auto input = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) index / 48000.0f);
    // The division keeps the sign, so an inverted signal at a tenth of the level reads as -0.1.
    return output.getSample (channel, index) / input;
}
} // namespace

TEST (PluginHosting, GoodFixtureLoadsFromItsDescriptionAndFollowsItsParameters)
{
    const auto description = describeGainFixture();
    ASSERT_EQ (description.name, "TolvoTestGain");

    PluginManager manager;
    ASSERT_EQ (manager.getFormatManager().getNumFormats(), 1);
    EXPECT_EQ (manager.getFormatManager().getFormat (0)->getName(), "VST3");

    juce::String error;
    auto instance = manager.getFormatManager().createPluginInstance (description, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    auto* gainDb = findParameter (*instance, "Gain (dB)");
    auto* mix = findParameter (*instance, "Mix");
    auto* invert = findParameter (*instance, "Invert");
    ASSERT_NE (gainDb, nullptr);
    ASSERT_NE (mix, nullptr);
    ASSERT_NE (invert, nullptr);

    for (auto* parameter : { gainDb, mix, invert })
        EXPECT_TRUE (parameter->isAutomatable()) << parameter->getName (64);

    EXPECT_EQ (gainDb->getLabel(), "dB");
    EXPECT_FLOAT_EQ (gainDb->getValue(), 60.0f / 72.0f) << "0 dB on a -60..12 dB range";

    instance->prepareToPlay (48000.0, 512);

    auto output = processSine (*instance, 512);
    EXPECT_NEAR (ratioToInput (output, 0), 1.0f, 1.0e-4f) << "0 dB passes the input";

    // The normalised value is the distance from -60 dB over the 72 dB range: (-20 + 60) / 72 = 40
    // / 72, a linear gain of 0.1.
    gainDb->setValue (40.0f / 72.0f); // -20 dB
    output = processSine (*instance, 512);
    EXPECT_NEAR (ratioToInput (output, 0), 0.1f, 1.0e-4f);
    EXPECT_NEAR (ratioToInput (output, 1), 0.1f, 1.0e-4f);

    invert->setValue (1.0f);
    output = processSine (*instance, 512);
    EXPECT_NEAR (ratioToInput (output, 0), -0.1f, 1.0e-4f);

    // The state taken now comes back over other settings, in the values and in the sound.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    // Gain, inversion and mix all move away from what was saved, so none of them can pass the
    // later checks merely by having stayed put.
    gainDb->setValue (1.0f);
    invert->setValue (0.0f);
    mix->setValue (0.5f);
    output = processSine (*instance, 512);
    // 12 dB is a factor of about 3.981; half dry and half wet gives 0.5 + 0.5 * 3.981, about 2.49
    // times the input.
    EXPECT_NEAR (ratioToInput (output, 0), 0.5f + 0.5f * juce::Decibels::decibelsToGain (12.0f), 1.0e-3f);

    instance->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (gainDb->getValue(), 40.0f / 72.0f, 1.0e-6f);
    EXPECT_NEAR (invert->getValue(), 1.0f, 1.0e-6f);
    EXPECT_NEAR (mix->getValue(), 1.0f, 1.0e-6f);

    output = processSine (*instance, 512);
    EXPECT_NEAR (ratioToInput (output, 0), -0.1f, 1.0e-4f);

    instance->releaseResources();
}
