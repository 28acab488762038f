// libFuzzer target for the session reader: any text either reads as no document, with the place
// where the reader gave up inside the text, or reads as a document that writes out and reads back
// to the same text.

#include "model/ProjectSerializer.h"

#include <cstdint>
#include <cstdlib>

namespace
{
/** Whether line and column (from 1) name a place in the text, its very end included. */
bool isPlaceIn (const juce::String& text, int line, int column)
{
    if (line < 1 || column < 1)
        return false;

    int currentLine = 1, length = 0;
    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
    {
        if (*c == '\n')
        {
            if (currentLine == line)
                break;
            ++currentLine;
            length = 0;
        }
        else
        {
            ++length;
        }
    }
    return currentLine == line && column <= length + 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) ProjectSerializer::maxFileBytes)
        return 0;

    const auto text = juce::String::createStringFromData (data, (int) size);
    JsonReader::Error error;
    const auto tree = ProjectSerializer::fromJSON (text, &error);

    using Kind = JsonReader::Error::Kind;
    if (error.kind == Kind::none ? (error.line != 0 || error.column != 0) : (tree.isValid() || ! isPlaceIn (text, error.line, error.column)))
        std::abort();
    if (! tree.isValid())
        return 0;

    const auto written = ProjectSerializer::toJSON (tree);
    const auto again = ProjectSerializer::fromJSON (written);
    if (! again.isValid() || ProjectSerializer::toJSON (again) != written)
        std::abort();

    return 0;
}
