#pragma once

#include <juce_core/juce_core.h>

/** Why a hosted plug-in cannot be created: what the user is told about it in the notice after an
    open and on its slot. */
struct PluginProblem
{
    enum class Kind
    {
        none,
        notFound,     // no plug-in of the known list has its identity
        fileNotFound, // listed, but its file is gone
        failedToLoad, // its file is there, yet no instance could be made of it
        notUsable     // it loads, but works on channels no chain can feed
    };

    Kind kind = Kind::none;
    juce::String detail; // the file that is gone, the loader's own words, or what its channels are

    bool exists() const noexcept { return kind != Kind::none; }

    /** In words: "not found among the scanned plug-ins", "file not found (/usr/lib/vst3/Echo.vst3)",
        "failed to load (the loader's words)", "cannot process a sound: it has no audio input"; empty for
        none. */
    juce::String describe() const
    {
        const auto withDetail = [this] (const juce::String& text) {
            return detail.isEmpty() ? text : text + " (" + detail + ")";
        };

        switch (kind)
        {
            case Kind::notFound:
                return "not found among the scanned plug-ins";
            case Kind::fileNotFound:
                return withDetail ("file not found");
            case Kind::failedToLoad:
                return withDetail ("failed to load");
            case Kind::notUsable:
                return "cannot process a sound: " + detail;
            case Kind::none:
                break;
        }
        return {};
    }
};
