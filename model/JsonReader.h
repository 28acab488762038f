#pragma once

#include <juce_core/juce_core.h>

/** Reads JSON text into a juce::var with the value types juce::JSON gives (int, int64, double,
    bool, string, array, object, void for null), for text that comes from outside: it never reads
    past the end of the text and refuses nesting deeper than its limit instead of recursing
    without bound. The top level is an object or an array; text after it is ignored. */
class JsonReader
{
public:
    /** Why and where a text was refused. */
    struct Error
    {
        enum class Kind
        {
            none,
            endsEarly,        // the text ends inside a value
            unexpected,       // a character that cannot stand where it does
            tooDeep,          // arrays and objects nested deeper than the limit
            notObjectOrArray, // a complete value of another kind at the top level
        };

        Kind kind = Kind::none;
        int line = 0, column = 0; // where it went wrong, from 1, in characters
    };

    /** The parsed value, or void when the text is not a JSON object or array, is malformed or
        nests deeper than maxDepth arrays and objects; error, when given, then says why. */
    static juce::var parse (const juce::String& text, int maxDepth, Error* error = nullptr);

    JsonReader() = delete;
};
