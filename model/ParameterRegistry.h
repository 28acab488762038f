#pragma once

#include "model/FXType.h"
#include "model/ParameterInfo.h"

#include <span>

/** The one table of the document's parameters (ParameterInfo), and the lookups into it.

    Lookups by key compare identifiers and belong to the message thread; lookups by slot index
    a fixed table and may run anywhere, the audio thread included. */
class ParameterRegistry
{
public:
    /** Every entry, in table order. */
    static std::span<const ParameterInfo> all() noexcept;

    /** The entry of a key; null for a key the table does not hold. */
    static const ParameterInfo* find (const juce::Identifier& key) noexcept;

    /** The same for a key given as text ("lfoTarget", "bindParam", "midiParam"), without making
        an identifier of text that may name no key. */
    static const ParameterInfo* find (const juce::String& keyText) noexcept;

    /** The entry of a key the table holds. A key it lacks is a programming error: it asserts,
        and gives an entry of no key that every node lacks, that writes nothing and that nothing
        moves (no engine use, modulation or axis), never another parameter's. */
    static const ParameterInfo& get (const juce::Identifier& key) noexcept;

    /** The entry of an object parameter that modulation moves. */
    static const ParameterInfo& objectParam (int slot) noexcept;

    /** The entry of a built-in effect parameter (0..7); null outside. */
    static const ParameterInfo* effectParam (int index) noexcept;
    static constexpr int numEffectParams = 8;

    /** The entry of a source setting. */
    static const ParameterInfo& sourceSetting (SourceSetting) noexcept;
    static constexpr int numSourceSettings = 7;

    /** The three position keys, by axis. */
    static const ParameterInfo& position (int axis) noexcept;

    /** A built-in effect's parameters, in the order a new slot is given them, with the value a
        new slot starts from (shown while the node lacks the key). */
    struct EffectParameter
    {
        const ParameterInfo* parameter;
        float initial;
    };
    static std::span<const EffectParameter> effectParameters (FXType) noexcept;

    ParameterRegistry() = delete;
};
