/*
 * Turns JSON text into a juce::var in one forward pass, without building tokens first.
 * JsonReader::parse puts a Reader on the text's own characters; from parseTop on, the parse
 * methods call each other down the nesting while they share one cursor. A parse method that fails
 * returns false and its callers stop at once, so the kind and place stored by the first fail()
 * reach JsonReader::parse unchanged. Line and column are counted only then, by walking the text
 * again. A partly built value is dropped, so the caller gets a complete value or void.
 */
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
    using Kind = JsonReader::Error::Kind;

    // Keeps pointers into the text's buffer, not a copy: the text must stay alive and unchanged
    // while the reader is used.
    Reader (juce::String::CharPointerType text, int depthLimit) : errorAt (text), p (text), maxDepth (depthLimit) {}

    bool parseTop (juce::var& result)
    {
        skipWhitespace();
        const auto start = p;
        const auto c = peek();
        if (c == '{' || c == '[')
            return parseValue (result, 0);

        // Read on only to tell a complete value of another kind from broken text.
        juce::var other;
        // `true` parses completely and is reported here at its first character; `tru` has already
        // stored endsEarly in matchWord, so nothing more is recorded for it.
        if (parseValue (other, 0))
            fail (Kind::notObjectOrArray, start);
        return false;
    }

    Kind errorKind = Kind::none;
    juce::String::CharPointerType errorAt; // valid once errorKind is set

private:
    juce::String::CharPointerType p;
    const int maxDepth;

    /** Keeps the first failure met, the innermost one: the callers above it only pass it on. */
    bool fail (Kind kind, juce::String::CharPointerType at) noexcept
    {
        if (errorKind == Kind::none)
        {
            errorKind = kind;
            errorAt = at;
        }
        // The result is always false, so a parse method can record a failure and return it in one
        // statement.
        return false;
    }

    /** The text cannot go on as it does at this point. */
    bool failAt (juce::String::CharPointerType at) noexcept { return fail (*at == 0 ? Kind::endsEarly : Kind::unexpected, at); }
    bool failHere() noexcept { return failAt (p); }

    juce_wchar peek() const noexcept { return *p; }

    // Does not step over the terminator: at the end it gives 0 however often it is called, and the
    // cursor stays where the error belongs.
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

    // Reads the rest of a word whose first letter parseValue has taken. It stops at the first
    // character that differs, so `nul]` is refused at the bracket.
    bool matchWord (const char* word) noexcept
    {
        for (; *word != 0; ++word)
            if (! match ((juce_wchar) *word))
                return failHere();
        return true;
    }

    void skipWhitespace() noexcept
    {
        while (peek() != 0 && juce::CharacterFunctions::isWhitespace (peek()))
            ++p;
    }

    // depth is the number of arrays and objects already open around this value. With maxDepth 2,
    // `[[1]]` is read, while the third bracket of `[[[1]]]` arrives with depth 2 and is refused as
    // tooDeep before any further recursion. Numbers, strings and words cost no depth.
    bool parseValue (juce::var& result, int depth)
    {
        skipWhitespace();
        const auto start = p;
        const auto c = next();
        switch (c)
        {
            case '{': return depth < maxDepth ? parseObject (result, depth + 1) : fail (Kind::tooDeep, start);
            case '[': return depth < maxDepth ? parseArray (result, depth + 1) : fail (Kind::tooDeep, start);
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
                return failAt (start);
        }
    }

    bool parseObject (juce::var& result, int depth)
    {
        auto* object = new juce::DynamicObject();
        // The var holds a reference from here on, so an early return below leaks nothing, and the
        // raw pointer stays valid as long as result keeps the object.
        result = juce::var (object);

        skipWhitespace();
        if (match ('}'))
            return true;

        for (;;)
        {
            skipWhitespace();
            const auto nameStart = p;
            juce::String name;
            // After a comma this also refuses a closing brace, so `{"a":1,}` fails at the brace.
            // Names take double quotes only, although parseValue reads strings in either kind.
            if (! match ('"'))
                return failHere();
            if (! parseString ('"', name))
                return false;
            if (name.isEmpty())
                return fail (Kind::unexpected, nameStart); // a property needs a name

            skipWhitespace();
            if (! match (':'))
                return failHere();

            juce::var value;
            if (! parseValue (value, depth))
                return false;
            // A name that occurs twice keeps the later value, as setProperty replaces the earlier
            // one.
            object->setProperty (juce::Identifier (name), value);

            skipWhitespace();
            if (match (','))
                continue;
            return match ('}') || failHere();
        }
    }

    bool parseArray (juce::var& result, int depth)
    {
        result = juce::Array<juce::var>();
        // Points at the array inside result, so values are added in place; assigning to result
        // during the loop would leave this pointer dangling.
        auto* array = result.getArray();

        skipWhitespace();
        if (match (']'))
            return true;

        for (;;)
        {
            juce::var value;
            // A closing bracket after a comma is no value, so `[1,]` is refused at the bracket.
            if (! parseValue (value, depth))
                return false;
            array->add (std::move (value));

            skipWhitespace();
            if (match (','))
                continue;
            return match (']') || failHere();
        }
    }

    // Reads exactly four hex digits, the first as the highest: `20AC` gives 0x20AC. An error
    // points at the character that is no digit.
    bool parseHex4 (juce_wchar& out) noexcept
    {
        out = 0;
        for (int i = 0; i < 4; ++i)
        {
            const auto at = p;
            const auto digit = juce::CharacterFunctions::getHexDigitValue (next());
            if (digit < 0)
                return failAt (at);
            out = (out << 4) | (juce_wchar) digit;
        }
        return true;
    }

    // Starts after the opening quote and ends after the closing one, which must be of the same
    // kind; the other kind is an ordinary character inside. result is assigned only on success.
    bool parseString (juce_wchar quote, juce::String& result)
    {
        juce::MemoryOutputStream out (64);
        for (;;)
        {
            const auto at = p;
            auto c = next();
            if (c == 0)
                return failAt (at);
            if (c == quote)
                break;

            if (c == '\\')
            {
                c = next();
                switch (c)
                {
                    // The text ends right after the backslash; next() has not moved, so failHere
                    // sees the terminator and reports endsEarly.
                    case 0: return failHere();
                    case 'a': c = '\a'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'u':
                    {
                        if (! parseHex4 (c))
                            return false;
                        // A zero character would end the null-terminated juce::String early and
                        // cut off what follows it.
                        if (c == 0)
                            return fail (Kind::unexpected, at);

                        if (c >= 0xd800 && c < 0xdc00)
                        {
                            // A high surrogate joins the low one that follows; alone it is no character.
                            juce_wchar low = 0;
                            if (! (match ('\\') && match ('u')))
                                return fail (Kind::unexpected, at);
                            if (! parseHex4 (low))
                                return false;
                            if (low < 0xdc00 || low >= 0xe000)
                                return fail (Kind::unexpected, at);
                            // Each half carries ten bits: for d83d and de00, 0x3d << 10 is 0xf400
                            // and the low half adds 0x200, so the sum is 0x1f600.
                            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                        }
                        else if (c >= 0xdc00 && c < 0xe000)
                        {
                            return fail (Kind::unexpected, at);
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
            // from_chars leaves value untouched when the number is out of range, so the exponent's
            // sign decides: 1e-400 becomes 0 and -1e400 minus infinity.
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
            return failHere();

        // Integer digits, kept exactly while they fit 63 bits.
        juce::uint64 magnitude = negative ? 0 : (juce::uint64) (first - '0');
        bool fits = true;
        while (juce::CharacterFunctions::isDigit (peek()))
        {
            const auto digit = (juce::uint64) (next() - '0');
            // Tests before multiplying, so magnitude cannot overflow. 9223372036854775807 still
            // fits; with a last digit of 8 the limit drops to 922337203685477579, below the
            // magnitude so far, and the number becomes a double. The loop goes on either way, to
            // consume the remaining digits.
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
                return failHere();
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
                return failHere();
            while (juce::CharacterFunctions::isDigit (peek()))
                ++p;
        }

        if (isDouble || ! fits)
        {
            result = toDouble (juce::String (start, p).toStdString());
            return true;
        }

        const auto value = negative ? -(juce::int64) magnitude : (juce::int64) magnitude;
        // An int is given only for magnitudes below 2^31: 2147483647 is an int, 2147483648 and
        // -2147483648 are int64.
        if ((magnitude >> 31) != 0)
            result = value;
        else
            result = (int) value;
        return true;
    }
};
} // namespace

juce::var JsonReader::parse (const juce::String& text, int maxDepth, Error* error)
{
    juce::var result;
    Reader reader (text.getCharPointer(), maxDepth);
    if (reader.parseTop (result))
        return result;

    if (error != nullptr)
    {
        *error = { reader.errorKind, 1, 1 };
        for (auto c = text.getCharPointer(); c != reader.errorAt && ! c.isEmpty(); ++c)
        {
            if (*c == '\n')
            {
                ++error->line;
                error->column = 1;
            }
            else
            {
                ++error->column;
            }
        }
    }
    return {};
}
