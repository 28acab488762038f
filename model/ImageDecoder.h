#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Decodes PNG, JPEG and GIF images from files that may be damaged or crafted, with the format
    libraries themselves (libpng, libjpeg, giflib): every error of theirs ends the decode, every
    read is bounded by the data, and the size an image claims is checked before anything is
    allocated for it. A damaged file gives no image, the same in every format: one that ends
    before its end marker (PNG's IEND, JPEG's EOI, GIF's trailer), wherever the cut falls, or
    whose image data its library finds corrupt (libjpeg's warnings about corrupt data count, as
    libpng's and giflib's errors do). A large image is scaled down while it is decoded, row by row, so only the
    kept size is ever held whole (an interlaced PNG or a GIF frame is buffered at its own size,
    within the bounds below). Any thread; no shared state. */
class ImageDecoder
{
public:
    enum class Format
    {
        unknown,
        png,
        jpeg,
        gif
    };

    /** What the start of a file claims: its format and size. */
    struct Header
    {
        Format format = Format::unknown;
        int width = 0, height = 0;

        /** A known format with a size within the bounds below. */
        bool isDecodable() const noexcept;
    };

    /** Images larger than this on a side, or with more pixels in all, are refused unread. */
    static constexpr int maxSide = 16384;
    static constexpr juce::int64 maxPixels = juce::int64 (64) << 20;
    /** Files larger than this are refused unread. */
    static constexpr juce::int64 maxFileBytes = juce::int64 (256) << 20;

    /** The header of data held in memory. */
    static Header readHeader (const void* data, size_t size);
    /** The header of a regular file (anything else gives an unknown format), reading only as
        far as the header goes. */
    static Header readFileHeader (const juce::File&);

    /** Called now and then while decoding: true stops the decode, which then gives no image. */
    using ShouldStop = std::function<bool()>;

    /** The image, its longer side scaled down to at most maxKeptSide (the aspect ratio kept; a
        smaller image keeps its size). Invalid when the data is no image this decoder reads
        whole (a damaged one included), when its header exceeds the bounds, or when shouldStop
        says so. */
    static juce::Image decode (const void* data, size_t size, int maxKeptSide, const ShouldStop& shouldStop = {});
    /** The same for a regular file of at most maxFileBytes; invalid for anything else. */
    static juce::Image decodeFile (const juce::File&, int maxKeptSide, const ShouldStop& shouldStop = {});

    ImageDecoder() = delete;
};
