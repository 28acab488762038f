#include "ui/inspector/PluginParameterText.h"

#include <cmath>

namespace
{
/** "10.000000" reads "10.0", "-0.000" reads "0.0"; any text that is not a plain decimal number
    stays as it is. */
juce::String withoutSurplusZeros (const juce::String& text)
{
    const auto digits = text.trimCharactersAtStart ("-+");
    if (! text.containsChar ('.') || digits.isEmpty() || ! digits.containsOnly ("0123456789."))
        return text;

    auto trimmed = (digits.containsOnly ("0.") ? digits : text).trimCharactersAtEnd ("0");
    if (trimmed.endsWithChar ('.'))
        trimmed << '0';
    return trimmed;
}

/** The plain decimal number a text starts with ("-15.999999" of "-15.999999 dB"); empty when
    it starts with none. */
juce::String leadingNumber (const juce::String& text)
{
    const auto number = text.initialSectionContainingOnly ("+-0123456789.");
    return number.containsAnyOf ("0123456789") ? number : juce::String();
}

/** A host hands a plug-in its values as floats, so the last digits of a plug-in's text for one
    are noise ("-15.999999" for a typed -16, "30.000002" for 30): the number is cut to the
    decimals that the floats a few steps either side of the value still tell apart. Texts that
    are no decimal number stay as they are. */
juce::String withoutFloatNoise (const juce::AudioProcessorParameter& parameter, float normalisedValue, const juce::String& text)
{
    const auto number = leadingNumber (text);
    const auto point = number.indexOfChar ('.');
    if (number.isEmpty() || point < 0)
        return text;

    const auto value = number.getDoubleValue();
    double spread = 0.0;
    for (const auto towards : { 0.0f, 1.0f })
    {
        auto neighbour = normalisedValue;
        for (int step = 0; step < 8; ++step)
            neighbour = std::nextafter (neighbour, towards);
        const auto other = leadingNumber (parameter.getText (neighbour, 64).trim());
        if (other.isEmpty())
            return text;
        spread = juce::jmax (spread, std::abs (other.getDoubleValue() - value));
    }

    const auto shown = number.length() - point - 1;
    const auto decimals = spread > 0.0 ? juce::jlimit (1, juce::jmax (1, shown), (int) std::floor (-std::log10 (spread))) : shown;
    if (decimals >= shown)
        return text;
    return juce::String (value, decimals) + text.substring (number.length());
}
} // namespace

namespace PluginParameterText
{
bool isOffered (const juce::AudioProcessorParameter& parameter)
{
    return parameter.isAutomatable();
}

juce::String format (const juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    const auto value = juce::jlimit (0.0f, 1.0f, normalisedValue);
    const auto text = withoutSurplusZeros (withoutFloatNoise (parameter, value, parameter.getText (value, 64).trim()));
    const auto unit = parameter.getLabel().trim();
    if (unit.isEmpty() || text.endsWith (unit))
        return text;
    return text + " " + unit;
}

std::optional<float> parse (const juce::AudioProcessorParameter& parameter, const juce::String& typed)
{
    auto text = typed.trim();
    if (const auto unit = parameter.getLabel().trim(); unit.isNotEmpty() && text.endsWithIgnoreCase (unit))
        text = text.dropLastCharacters (unit.length()).trim();
    if (text.isEmpty())
        return std::nullopt;
    return juce::jlimit (0.0f, 1.0f, parameter.getValueForText (text));
}
} // namespace PluginParameterText
