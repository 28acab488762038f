/*
 * Turns a ValueTree into one line of JSON text and back, in two steps each way with a juce::var
 * between them. Going out, valueTreeToVar builds nested objects and formatJSON writes them into
 * one buffer; coming in, JsonReader parses the text and varToValueTree rebuilds the nodes. Both
 * directions agree on two reserved members, one for a node's type and one for its children. The
 * file functions wrap these paths, and nothing here keeps state between calls.
 */
#include "model/ProjectSerializer.h"

#include "model/AtomicFileWriter.h"
#include "model/Composition.h"
#include "model/FileKind.h"
#include "model/JsonReader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
const juce::Identifier typeMember ("_type");
const juce::Identifier childrenMember ("_children");

/** The text is built as UTF-8 bytes in one buffer that grows geometrically, so writing is
    linear in the size of the document. */
void writeString (std::string& out, const juce::String& text)
{
    out += '"';
    for (auto p = text.toRawUTF8(); *p != 0; ++p)
    {
        // As a signed char, a byte of a multi-byte character would be negative, pass the test for
        // c < 32 and be escaped; unsigned, it is 128 or more and is copied.
        const auto c = (unsigned char) *p;
        switch (c)
        {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 32)
                {
                    char escape[8];
                    std::snprintf (escape, sizeof (escape), "\\u%04x", (unsigned int) c);
                    out += escape;
                }
                else
                {
                    out += (char) c; // bytes of multi-byte characters pass through as they are
                }
        }
    }
    out += '"';
}

/** Drops trailing zeros of a fixed mantissa, keeping one digit after the point. */
std::string trimZeros (std::string digits)
{
    const auto point = digits.find ('.');
    if (point == std::string::npos)
        return digits;
    // In "0.2500" the last digit kept is the 5, giving "0.25". In "3.000" the search stops at the
    // point itself, so one zero stays and the result is "3.0".
    auto last = digits.find_last_not_of ('0');
    if (last == point)
        ++last;
    digits.erase (last + 1);
    return digits;
}

std::string formatDouble (double value)
{
    char buffer[64];
    const double magnitude = std::abs (value);

    if (magnitude > 1.0e-5 && magnitude < 1.0e6)
    {
        if (value == std::floor (value))
        {
            std::snprintf (buffer, sizeof (buffer), "%.1f", value);
            return buffer;
        }
        std::snprintf (buffer, sizeof (buffer), "%.15f", value);
        return trimZeros (buffer);
    }

    std::snprintf (buffer, sizeof (buffer), "%.15e", value);
    const std::string text (buffer);
    const auto e = text.find ('e');
    const auto mantissa = trimZeros (text.substr (0, e));
    // atoi takes the sign and drops the padding of the printed exponent: "+06" becomes 6, "-07"
    // becomes -7. Zero is the one value that gets here with exponent 0, and it comes out as 0.0.
    const int exponent = std::atoi (text.c_str() + e + 1);
    return exponent == 0 ? mantissa : mantissa + "e" + std::to_string (exponent);
}

// Calls itself for array elements and object members, so the stack it needs grows with the nesting
// of the value.
void writeValue (std::string& out, const juce::var& value)
{
    if (value.isString())
        writeString (out, value.toString());
    else if (value.isBool())
        out += static_cast<bool> (value) ? "true" : "false";
    else if (value.isInt() || value.isInt64())
        out += std::to_string (static_cast<juce::int64> (value));
    else if (value.isDouble())
    {
        const double d = value;
        out += std::isfinite (d) ? formatDouble (d) : std::string ("null");
    }
    else if (auto* array = value.getArray())
    {
        out += '[';
        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out += ", ";
            writeValue (out, array->getReference (i));
        }
        out += ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        out += '{';
        bool first = true;
        for (const auto& member : object->getProperties())
        {
            if (! first)
                out += ", ";
            first = false;
            writeString (out, member.name.toString());
            out += ": ";
            writeValue (out, member.value);
        }
        out += '}';
    }
    else
        out += "null"; // void, undefined, methods and binary data have no JSON form
}

} // namespace

// Goes through the tree depth first. A node without children gets no children member, which
// varToValueTree reads as an empty list.
juce::var ProjectSerializer::valueTreeToVar (const juce::ValueTree& node)
{
    // The object has no owner until the var returned at the end takes a reference to it.
    auto* object = new juce::DynamicObject();
    object->setProperty (typeMember, node.getType().toString());

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        object->setProperty (name, node.getProperty (name));
    }

    if (node.getNumChildren() > 0)
    {
        juce::Array<juce::var> children;
        for (const auto& child : node)
            children.add (valueTreeToVar (child));
        object->setProperty (childrenMember, children);
    }

    return juce::var (object);
}

juce::String ProjectSerializer::formatJSON (const juce::var& value)
{
    std::string out;
    writeValue (out, value);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::String ProjectSerializer::toJSON (const juce::ValueTree& node)
{
    return formatJSON (valueTreeToVar (node));
}

// Gives an invalid tree for a value that is not an object or has no type. Inside a tree the same
// failure is quieter: a child that cannot be converted is left out and its siblings are kept.
juce::ValueTree ProjectSerializer::varToValueTree (const juce::var& value)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return {};

    const auto type = object->getProperty (typeMember).toString();
    if (type.isEmpty())
        return {};

    juce::ValueTree node { juce::Identifier (type) };
    // The two reserved members describe the node itself and must not come back as its properties.
    for (const auto& member : object->getProperties())
        if (member.name != typeMember && member.name != childrenMember)
            node.setProperty (member.name, member.value, nullptr);

    if (auto* children = object->getProperty (childrenMember).getArray())
        for (const auto& element : *children)
            if (auto child = varToValueTree (element); child.isValid())
                node.appendChild (child, nullptr);

    return node;
}

juce::ValueTree ProjectSerializer::fromJSON (const juce::String& text, JsonReader::Error* error)
{
    // The depth limit also bounds varToValueTree, which recurses over what was parsed.
    const auto parsed = JsonReader::parse (text, maxNestingDepth, error);
    if (parsed.isVoid())
        return {};

    return varToValueTree (parsed);
}

bool ProjectSerializer::saveToFile (const Composition& composition, const juce::File& file)
{
    return AtomicFileWriter().writeText (file, toJSON (composition.getState())).wasOk();
}

juce::String ProjectSerializer::loadText (const juce::File& file)
{
    return FileKind::loadTextWithin (file, maxFileBytes);
}

// The text is read and converted in full before the composition is touched, so a failed load
// leaves it as it was.
bool ProjectSerializer::loadFromFile (Composition& composition, const juce::File& file)
{
    const auto text = loadText (file);
    if (text.isEmpty())
        return false;

    const auto tree = fromJSON (text);
    if (! tree.isValid())
        return false;

    // Refills the existing root instead of replacing it, so listeners and other handles to that
    // root keep working. With no undo manager given, the load is not an undoable step.
    composition.getState().copyPropertiesAndChildrenFrom (tree, nullptr);
    return true;
}
