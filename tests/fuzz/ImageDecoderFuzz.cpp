// libFuzzer target for the background-image decoder: any bytes either give no image, or an
// image no larger than asked for, without a fault.

#include "model/ImageDecoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    constexpr int keptSide = 256;
    const auto header = ImageDecoder::readHeader (data, size);
    const auto image = ImageDecoder::decode (data, size, keptSide);

    if (image.isValid()
        && (! header.isDecodable() || image.getWidth() > keptSide || image.getHeight() > keptSide
            || image.getWidth() > header.width || image.getHeight() > header.height))
        std::abort();

    return 0;
}
