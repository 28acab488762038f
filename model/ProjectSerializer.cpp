#include "model/ProjectSerializer.h"

#include "model/Composition.h"
#include "model/FileKind.h"
#include "model/JsonReader.h"

#include <cmath>
#include <cstdio>

namespace
{
const juce::Identifier typeMember ("_type");
const juce::Identifier childrenMember ("_children");

void writeString (juce::String& out, const juce::String& text)
{
    out << '"';
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b"; break;
            case '\t': out << "\\t"; break;
            case '\n': out << "\\n"; break;
            case '\f': out << "\\f"; break;
            case '\r': out << "\\r"; break;
            default:
                if (c < 32)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out << juce::String::charToString (c);
        }
    }
    out << '"';
}

/** Drops trailing zeros of a fixed mantissa, keeping one digit after the point. */
juce::String trimZeros (juce::String digits)
{
    while (digits.endsWithChar ('0') && ! digits.fromLastOccurrenceOf (".", false, false).equalsIgnoreCase ("0"))
        digits = digits.dropLastCharacters (1);
    return digits;
}

juce::String formatDouble (double value)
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
    const juce::String text (buffer);
    const auto mantissa = trimZeros (text.upToFirstOccurrenceOf ("e", false, false));
    const int exponent = text.fromFirstOccurrenceOf ("e", false, false).getIntValue();
    return exponent == 0 ? mantissa : mantissa + "e" + juce::String (exponent);
}

void writeValue (juce::String& out, const juce::var& value)
{
    if (value.isString())
        writeString (out, value.toString());
    else if (value.isBool())
        out << (static_cast<bool> (value) ? "true" : "false");
    else if (value.isInt() || value.isInt64())
        out << juce::String (static_cast<juce::int64> (value));
    else if (value.isDouble())
    {
        const double d = value;
        out << (std::isfinite (d) ? formatDouble (d) : juce::String ("null"));
    }
    else if (auto* array = value.getArray())
    {
        out << '[';
        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out << ", ";
            writeValue (out, array->getReference (i));
        }
        out << ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        out << '{';
        bool first = true;
        for (const auto& member : object->getProperties())
        {
            if (! first)
                out << ", ";
            first = false;
            writeString (out, member.name.toString());
            out << ": ";
            writeValue (out, member.value);
        }
        out << '}';
    }
    else
        out << "null"; // void, undefined, methods and binary data have no JSON form
}

} // namespace

juce::var ProjectSerializer::valueTreeToVar (const juce::ValueTree& node)
{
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
    juce::String out;
    writeValue (out, value);
    return out;
}

juce::String ProjectSerializer::toJSON (const juce::ValueTree& node)
{
    return formatJSON (valueTreeToVar (node));
}

juce::ValueTree ProjectSerializer::varToValueTree (const juce::var& value)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return {};

    const auto type = object->getProperty (typeMember).toString();
    if (type.isEmpty())
        return {};

    juce::ValueTree node { juce::Identifier (type) };
    for (const auto& member : object->getProperties())
        if (member.name != typeMember && member.name != childrenMember)
            node.setProperty (member.name, member.value, nullptr);

    if (auto* children = object->getProperty (childrenMember).getArray())
        for (const auto& element : *children)
            if (auto child = varToValueTree (element); child.isValid())
                node.appendChild (child, nullptr);

    return node;
}

juce::ValueTree ProjectSerializer::fromJSON (const juce::String& text)
{
    const auto parsed = JsonReader::parse (text, maxNestingDepth);
    if (parsed.isVoid())
        return {};

    return varToValueTree (parsed);
}

bool ProjectSerializer::saveToFile (const Composition& composition, const juce::File& file)
{
    return file.replaceWithText (toJSON (composition.getState()), false, false, "\r\n");
}

juce::String ProjectSerializer::loadText (const juce::File& file)
{
    return FileKind::loadTextWithin (file, maxFileBytes);
}

bool ProjectSerializer::loadFromFile (Composition& composition, const juce::File& file)
{
    const auto text = loadText (file);
    if (text.isEmpty())
        return false;

    const auto tree = fromJSON (text);
    if (! tree.isValid())
        return false;

    composition.getState().copyPropertiesAndChildrenFrom (tree, nullptr);
    return true;
}
