// libFuzzer target for the session reader: any text either reads as no document, or reads as a
// document that writes out and reads back to the same text.

#include "model/ProjectSerializer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) ProjectSerializer::maxFileBytes)
        return 0;

    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto tree = ProjectSerializer::fromJSON (text);
    if (! tree.isValid())
        return 0;

    const auto written = ProjectSerializer::toJSON (tree);
    const auto again = ProjectSerializer::fromJSON (written);
    if (! again.isValid() || ProjectSerializer::toJSON (again) != written)
        std::abort();

    return 0;
}
