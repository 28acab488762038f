#include "model/JsonReader.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace
{
using juce::juce_wchar;

/** A recursive-descent reader over a null-terminated UTF-8 text. The cursor never moves past
    the terminator, and each nested array or object costs one level of a bounded depth. */
class Reader
{
public:
    Reader (juce::String::CharPointerType text, int depthLimit) : p (text), maxDepth (depthLimit) {}

    bool parseTop (juce::var& result)
    {
        skipWhitespace();
        const auto c = peek();
        if (c != '{' && c != '[')
            return false;
        return parseValue (result, 0);
    }

private:
    juce::String::CharPointerType p;
    const int maxDepth;

    juce_wchar peek() const noexcept { return *p; }

    juce_wchar next() noexcept
    {
        const auto c = *p;
        if (c != 0)
            ++p;
        return c;
    }

    bool match (juce_wchar c) noexcept
    {
        if (peek() != c)
            return false;
        ++p;
        return true;
    }

    bool matchWord (const char* word) noexcept
    {
        for (; *word != 0; ++word)
            if (! match ((juce_wchar) *word))
                return false;
        return true;
    }

    void skipWhitespace() noexcept
    {
        while (peek() != 0 && juce::CharacterFunctions::isWhitespace (peek()))
            ++p;
    }

    bool parseValue (juce::var& result, int depth)
    {
        skipWhitespace();
        const auto c = next();
        switch (c)
        {
            case '{': return depth < maxDepth && parseObject (result, depth + 1);
            case '[': return depth < maxDepth && parseArray (result, depth + 1);
            case '"':
            case '\'':
            {
                juce::String s;
                if (! parseString (c, s))
                    return false;
                result = s;
                return true;
            }
            case 't': result = true; return matchWord ("rue");
            case 'f': result = false; return matchWord ("alse");
            case 'n': result = juce::var(); return matchWord ("ull");
            default:
                if (c == '-' || juce::CharacterFunctions::isDigit (c))
                    return parseNumber (c, result);
                return false;
        }
    }

    bool parseObject (juce::var& result, int depth)
    {
        auto* object = new juce::DynamicObject();
        result = juce::var (object);

        skipWhitespace();
        if (match ('}'))
            return true;

        for (;;)
        {
            skipWhitespace();
            juce::String name;
            if (! match ('"') || ! parseString ('"', name) || name.isEmpty())
                return false;

            skipWhitespace();
            if (! match (':'))
                return false;

            juce::var value;
            if (! parseValue (value, depth))
                return false;
            object->setProperty (juce::Identifier (name), value);

            skipWhitespace();
            if (match (','))
                continue;
            return match ('}');
        }
    }

    bool parseArray (juce::var& result, int depth)
    {
        result = juce::Array<juce::var>();
        auto* array = result.getArray();

        skipWhitespace();
        if (match (']'))
            return true;

        for (;;)
        {
            juce::var value;
            if (! parseValue (value, depth))
                return false;
            array->add (std::move (value));

            skipWhitespace();
            if (match (','))
                continue;
            return match (']');
        }
    }

    bool parseHex4 (juce_wchar& out) noexcept
    {
        out = 0;
        for (int i = 0; i < 4; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (next());
            if (digit < 0)
                return false;
            out = (out << 4) | (juce_wchar) digit;
        }
        return true;
    }

    bool parseString (juce_wchar quote, juce::String& result)
    {
        juce::MemoryOutputStream out (64);
        for (;;)
        {
            auto c = next();
            if (c == 0)
                return false;
            if (c == quote)
                break;

            if (c == '\\')
            {
                c = next();
                switch (c)
                {
                    case 0: return false;
                    case 'a': c = '\a'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'u':
                    {
                        if (! parseHex4 (c) || c == 0)
                            return false;

                        if (c >= 0xd800 && c < 0xdc00)
                        {
                            // A high surrogate joins the low one that follows; alone it is no character.
                            juce_wchar low = 0;
                            if (match ('\\') && match ('u') && parseHex4 (low) && low >= 0xdc00 && low < 0xe000)
                                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                            else
                                return false;
                        }
                        else if (c >= 0xdc00 && c < 0xe000)
                        {
                            return false;
                        }
                        break;
                    }
                    default: break; // \" \' \\ \/ and any other character stand for themselves
                }
            }

            out.appendUTF8Char (c);
        }

        result = out.toUTF8();
        return true;
    }

    /** A JSON number's text as a double, independent of the locale; beyond the range of
        doubles it becomes an infinity or a zero of its sign. */
    static double toDouble (const std::string& text)
    {
        double value = 0.0;
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
        juce::ignoreUnused (end);
        if (error == std::errc::result_out_of_range)
        {
            const bool negative = ! text.empty() && text[0] == '-';
            const auto e = text.find_first_of ("eE");
            const bool tiny = e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-';
            value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            return negative ? -value : value;
        }
        return value;
    }

    bool parseNumber (juce_wchar first, juce::var& result)
    {
        const auto start = p - 1;
        const bool negative = first == '-';
        if (negative && ! juce::CharacterFunctions::isDigit (peek()))
            return false;

        // Integer digits, kept exactly while they fit 63 bits.
        juce::uint64 magnitude = negative ? 0 : (juce::uint64) (first - '0');
        bool fits = true;
        while (juce::CharacterFunctions::isDigit (peek()))
        {
            const auto digit = (juce::uint64) (next() - '0');
            if (magnitude > ((juce::uint64) std::numeric_limits<juce::int64>::max() - digit) / 10)
                fits = false;
            else
                magnitude = magnitude * 10 + digit;
        }

        bool isDouble = false;
        if (match ('.'))
        {
            isDouble = true;
            if (! juce::CharacterFunctions::isDigit (peek()))
                return false;
            while (juce::CharacterFunctions::isDigit (peek()))
                ++p;
        }
        if (peek() == 'e' || peek() == 'E')
        {
            isDouble = true;
            ++p;
            if (peek() == '+' || peek() == '-')
                ++p;
            if (! juce::CharacterFunctions::isDigit (peek()))
                return false;
            while (juce::CharacterFunctions::isDigit (peek()))
                ++p;
        }

        if (isDouble || ! fits)
        {
            result = toDouble (juce::String (start, p).toStdString());
            return true;
        }

        const auto value = negative ? -(juce::int64) magnitude : (juce::int64) magnitude;
        if ((magnitude >> 31) != 0)
            result = value;
        else
            result = (int) value;
        return true;
    }
};
} // namespace

juce::var JsonReader::parse (const juce::String& text, int maxDepth)
{
    juce::var result;
    if (Reader (text.getCharPointer(), maxDepth).parseTop (result))
        return result;
    return {};
}
