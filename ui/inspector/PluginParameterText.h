#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** A hosted plug-in parameter's values in the plug-in's own words: the text and unit it gives
    for a value ("-30.0 dB", "4.0:1"), and the value it reads from such a text. Message thread:
    a hosted plug-in answers these on it. */
namespace PluginParameterText
{
/** Whether a host may offer the parameter for the user to set and move: one the plug-in lets a
    host automate (a meter it writes, or what it reports of the host, such as a buffer size or
    a sample rate, it does not). */
bool isOffered (const juce::AudioProcessorParameter& parameter);

/** The plug-in's text for a normalised value, followed by its unit when the text lacks it; a
    plain number loses the digits past what a float value can tell ("-15.999999 dB" for a typed
    -16 reads "-16.0 dB") and the zeros it carries past its first decimal ("10.000000 ms" reads
    "10.0 ms"). */
juce::String format (const juce::AudioProcessorParameter& parameter, float normalisedValue);

/** The normalised value the plug-in reads from a text typed in its units ("-30", "-30 dB"),
    held to 0..1; nothing for an empty text. */
std::optional<float> parse (const juce::AudioProcessorParameter& parameter, const juce::String& typed);
} // namespace PluginParameterText
