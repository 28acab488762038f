#include "ui/inspector/PluginParameterText.h"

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
} // namespace

namespace PluginParameterText
{
bool isOffered (const juce::AudioProcessorParameter& parameter)
{
    return parameter.isAutomatable();
}

juce::String format (const juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    const auto text = withoutSurplusZeros (parameter.getText (juce::jlimit (0.0f, 1.0f, normalisedValue), 64).trim());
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
