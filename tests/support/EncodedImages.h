#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Images encoded by the format libraries themselves (libpng, libjpeg, giflib), in the forms
    the background-image decoder must read, and damaged copies of them for the forms it must
    refuse. */
namespace encodedimages
{
/** How a PNG stores its pixels. */
enum class PngForm
{
    rgba8,
    rgb8,
    grey8,
    greyAlpha8,
    palette8, // with a transparent entry for fully transparent pixels
    rgba16
};

juce::MemoryBlock png (const juce::Image& picture, PngForm form = PngForm::rgba8, bool interlaced = false);
/** The picture's colours (at most 256, opaque) as the palette; fully transparent pixels take
    the transparent index. */
juce::MemoryBlock gif (const juce::Image& picture, bool interlaced = false);
juce::MemoryBlock jpeg (const juce::Image& picture, bool progressive = false);

/** A picture of four coloured quarters, red and green above blue and white, with a transparent
    first column and a noise band of the given height along the top (which compresses poorly). */
juce::Image quarters (int width, int height, int noiseRows = 0);

/** The first `bytes` bytes. */
juce::MemoryBlock cut (const juce::MemoryBlock& data, size_t bytes);
/** A PNG whose header claims a size, with a valid checksum, and a bit of image data. */
juce::MemoryBlock pngClaiming (juce::uint32 width, juce::uint32 height);
/** The data with `count` bytes inverted from the start of the first PNG image-data chunk's
    content on, its checksum left as it was, or made to match so only the data is wrong. */
juce::MemoryBlock corruptPngData (const juce::MemoryBlock& png, int count, bool matchingChecksum = false);
/** The JPEG with a run of codes no Huffman table holds in the middle of its first scan. */
juce::MemoryBlock corruptJpegData (const juce::MemoryBlock& jpeg);
/** The GIF with codes its LZW table does not hold yet at the start of its first frame's data. */
juce::MemoryBlock corruptGifData (const juce::MemoryBlock& gif);
/** A JPEG frame header claiming a size, without image data. */
juce::MemoryBlock jpegClaiming (int width, int height);
/** A GIF of a logical screen with one frame of a single colour placed on it (and maybe past it). */
juce::MemoryBlock gifFrame (juce::Rectangle<int> screen, juce::Rectangle<int> frame, juce::Colour colour);
/** A GIF of several frames of a single colour each, over the whole screen: before the first a
    comment and a graphics control block, every later one with a local colour table. */
juce::MemoryBlock animatedGif (int width, int height, const std::vector<juce::Colour>& frames);
/** The PNG with a text chunk between its image data and its end. */
juce::MemoryBlock pngWithTextAfterData (const juce::MemoryBlock& png, const juce::String& text);
/** A GIF header claiming a logical screen. */
juce::MemoryBlock gifClaiming (int width, int height);

struct Damaged
{
    juce::String name; // a file name with the format's extension
    juce::MemoryBlock data;
};

/** The picture encoded whole and then damaged in the ways a decoder must refuse, every format
    alike: cut in the middle of its image data, cut just before its end marker, and with its
    image data corrupt where the format lets a reader tell. */
std::vector<Damaged> damagedForms (const juce::Image& picture);

juce::File write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& data);
} // namespace encodedimages
