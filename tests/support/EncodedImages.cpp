/*
 * Makes PNG, GIF and JPEG data in memory, whole or deliberately damaged, as input for image
 * decoders. The encoders read a juce::Image pixel by pixel and drive libpng, giflib and libjpeg,
 * with the output gathered in a memory block. Other functions take such encoded bytes and cut,
 * extend or corrupt them by walking the format's own structure, or assemble by hand a short file
 * whose header claims a size of the caller's choosing. `damagedForms` chains the two steps for one
 * picture, and `write` puts a block on disk. Results are returned by value and no state is kept
 * between calls.
 */
#include "support/EncodedImages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace encodedimages
{
namespace
{
// The io pointer is the stream given to `png_set_write_fn`, which must therefore outlive the whole
// encoding.
void pngWrite (png_structp png, png_bytep data, size_t length)
{
    static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (png))->write (data, length);
}

// Memory needs no flushing, but a callback is supplied so that libpng does not fall back on its
// default one, which expects a FILE.
void pngFlush (png_structp) {}

// giflib compares the returned count with the one it asked for and takes a difference as a failed
// write.
int gifWrite (GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<juce::MemoryOutputStream*> (gif->UserData)->write (data, (size_t) length);
    return length;
}

// PNG stores its integers with the highest byte first: 0x01020304 is written as 01 02 03 04,
// whatever the machine's byte order.
void appendBigEndian (juce::MemoryOutputStream& out, juce::uint32 v)
{
    const juce::uint8 bytes[] { (juce::uint8) (v >> 24), (juce::uint8) (v >> 16), (juce::uint8) (v >> 8), (juce::uint8) v };
    out.write (bytes, 4);
}

// Writes length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data. `type` must have four characters.
void appendPngChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size)
{
    appendBigEndian (out, (juce::uint32) size);
    out.write (type, 4);
    out.write (data, size);
    // The second call continues from the first one's result, which equals one checksum over type
    // and data joined together.
    auto crc = crc32 (0, reinterpret_cast<const Bytef*> (type), 4);
    crc = crc32 (crc, static_cast<const Bytef*> (data), (uInt) size);
    appendBigEndian (out, (juce::uint32) crc);
}
} // namespace

// Four coloured quarters, red and lime above blue and white, with a transparent first column. The
// top `noiseRows` rows hold random opaque colours instead, apart from that column. In a 4 by 4
// picture without noise, the top row is transparent, red, lime, lime.
juce::Image quarters (int width, int height, int noiseRows)
{
    // The image starts cleared, so pixels that are skipped below stay fully transparent.
    juce::Image picture (juce::Image::ARGB, width, height, true);
    // The fixed seed gives the same noise on every run.
    juce::Random random (42);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const bool left = x < width / 2, top = y < height / 2;
            if (x == 0)
                continue; // a transparent first column
            auto colour = top ? (left ? juce::Colours::red : juce::Colours::lime) : (left ? juce::Colours::blue : juce::Colours::white);
            if (y < noiseRows)
                colour = juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256));
            picture.setPixelAt (x, y, colour);
        }
    return picture;
}

// Encodes in the order libpng requires: header, palette and transparency, then `png_write_info`,
// the rows and the end chunk. Forms without alpha write the stored colour of a transparent pixel,
// so the empty column of `quarters` turns black in them.
juce::MemoryBlock png (const juce::Image& picture, PngForm form, bool interlaced)
{
    juce::MemoryOutputStream out;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png); // an encoder error aborts: the pictures here are all valid
    png_set_write_fn (png, &out, pngWrite, pngFlush);

    const int w = picture.getWidth(), h = picture.getHeight();
    // clang-format off
    const int colourType = form == PngForm::rgba8 || form == PngForm::rgba16 ? PNG_COLOR_TYPE_RGBA
                           : form == PngForm::rgb8                          ? PNG_COLOR_TYPE_RGB
                           : form == PngForm::grey8                         ? PNG_COLOR_TYPE_GRAY
                           : form == PngForm::greyAlpha8                    ? PNG_COLOR_TYPE_GRAY_ALPHA
                                                                            : PNG_COLOR_TYPE_PALETTE;
    // clang-format on
    const int depth = form == PngForm::rgba16 ? 16 : 8;
    png_set_IHDR (png, info, (png_uint_32) w, (png_uint_32) h, depth, colourType,
                  interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    // Palette: index 0 is transparent, the others are the picture's opaque colours.
    std::map<juce::uint32, int> indexOf;
    // Colours are numbered from 1 in the order a row-by-row scan meets them: `quarters` without
    // noise gives red 1, lime 2, blue 3 and white 4. Index 0 is taken, so at most 255 opaque
    // colours fit.
    if (form == PngForm::palette8)
    {
        std::vector<png_color> colours { { 0, 0, 0 } };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (const auto c = picture.getPixelAt (x, y); c.getAlpha() == 255 && indexOf.count (c.getARGB()) == 0 && colours.size() < 256)
                {
                    indexOf[c.getARGB()] = (int) colours.size();
                    colours.push_back ({ c.getRed(), c.getGreen(), c.getBlue() });
                }
        png_set_PLTE (png, info, colours.data(), (int) colours.size());
        // One alpha value covers index 0; palette entries beyond the end of this list count as
        // opaque.
        png_byte alpha[] { 0 };
        png_set_tRNS (png, info, alpha, 1, nullptr);
    }
    png_write_info (png, info);

    const int channels = form == PngForm::rgba8 || form == PngForm::rgba16 ? 4 : form == PngForm::rgb8     ? 3
                                                                             : form == PngForm::greyAlpha8 ? 2
                                                                                                           : 1;
    const int bytesPerSample = depth / 8;
    // One block holds all the samples and `rows` points into it, so `pixels` must not be resized
    // before the image is written.
    std::vector<png_byte> pixels ((size_t) (w * h * channels * bytesPerSample));
    std::vector<png_bytep> rows ((size_t) h);
    for (int y = 0; y < h; ++y)
    {
        rows[(size_t) y] = &pixels[(size_t) (y * w * channels * bytesPerSample)];
        for (int x = 0; x < w; ++x)
        {
            const auto c = picture.getPixelAt (x, y); // unpremultiplied
            auto* p = rows[(size_t) y] + x * channels * bytesPerSample;
            // Brightness is that of the largest component, so red, lime, blue and white all become
            // 255. Darker colours keep a grey by perceived brightness, and a cleared pixel gives
            // 0.
            const juce::uint8 grey = c.getBrightness() >= 0.5f ? 255 : (juce::uint8) (c.getPerceivedBrightness() * 255.0f);
            switch (form)
            {
                case PngForm::rgba8:
                    p[0] = c.getRed();
                    p[1] = c.getGreen();
                    p[2] = c.getBlue();
                    p[3] = c.getAlpha();
                    break;
                case PngForm::rgb8:
                    p[0] = c.getRed();
                    p[1] = c.getGreen();
                    p[2] = c.getBlue();
                    break;
                case PngForm::grey8: p[0] = grey; break;
                case PngForm::greyAlpha8:
                    p[0] = grey;
                    p[1] = c.getAlpha();
                    break;
                // Pixels that are not fully opaque, and colours that found no room in the palette,
                // fall back to the transparent index 0.
                case PngForm::palette8: p[0] = (png_byte) (c.getAlpha() == 255 && indexOf.count (c.getARGB()) ? indexOf[c.getARGB()] : 0); break;
                case PngForm::rgba16:
                {
                    const juce::uint8 v[] { c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha() };
                    // Writing the byte twice scales 8 bits to 16 exactly, 0xff to 0xffff and 0x80
                    // to 0x8080, and makes the sample's byte order irrelevant.
                    for (int k = 0; k < 4; ++k)
                        p[2 * k] = p[2 * k + 1] = v[k];
                    break;
                }
            }
        }
    }
    // Takes the rows in plain top-to-bottom order even when interlaced: libpng makes the Adam7
    // passes itself.
    png_write_image (png, rows.data());
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out.getMemoryBlock();
}

// Encodes one frame with a global table of 256 colours. Index 0 is reserved for transparency, so
// pixels that are not fully opaque lose their colour.
juce::MemoryBlock gif (const juce::Image& picture, bool interlaced)
{
    const int w = picture.getWidth(), h = picture.getHeight();
    std::map<juce::uint32, int> indexOf;
    std::vector<GifColorType> colours { { 0, 0, 0 } }; // 0: transparent
    std::vector<GifPixelType> indices ((size_t) (w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            int index = 0;
            if (c.getAlpha() == 255)
            {
                if (indexOf.count (c.getARGB()) == 0 && colours.size() < 256)
                {
                    indexOf[c.getARGB()] = (int) colours.size();
                    colours.push_back ({ c.getRed(), c.getGreen(), c.getBlue() });
                }
                // Once the table is full, a colour not yet in it becomes transparent.
                index = indexOf.count (c.getARGB()) ? indexOf[c.getARGB()] : 0;
            }
            indices[(size_t) (y * w + x)] = (GifPixelType) index;
        }
    // giflib accepts colour maps whose size is a power of two and reads that many entries; the
    // unused ones are filled with black.
    colours.resize (256);

    juce::MemoryOutputStream out;
    int error = 0;
    auto* gif = EGifOpen (&out, gifWrite, &error);
    // Selects GIF89a, the version that has the graphics control extension used below. It has to be
    // set before the screen descriptor, since the file header is written with that.
    EGifSetGifVersion (gif, true);
    auto* map = GifMakeMapObject (256, colours.data());
    EGifPutScreenDesc (gif, w, h, 8, 0, map);

    // A graphics control extension applies to the image that follows it, so it is written before
    // the image descriptor.
    GraphicsControlBlock control {};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = 0;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension (&control, extension);
    EGifPutExtension (gif, GRAPHICS_EXT_FUNC_CODE, (int) length, extension);

    // The flag marks the frame as interlaced but does not reorder anything: the lines must arrive
    // in interlaced order, hence the two loops below.
    EGifPutImageDesc (gif, 0, 0, w, h, interlaced, nullptr);
    if (interlaced)
    {
        // For a height of 10 the passes send rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7
        // and 9, so every row goes out once.
        constexpr int first[] { 0, 4, 2, 1 }, step[] { 8, 8, 4, 2 };
        for (int pass = 0; pass < 4; ++pass)
            for (int y = first[pass]; y < h; y += step[pass])
                EGifPutLine (gif, &indices[(size_t) (y * w)], w);
    }
    else
    {
        for (int y = 0; y < h; ++y)
            EGifPutLine (gif, &indices[(size_t) (y * w)], w);
    }
    // Closing writes the trailer and frees `gif`, so it must come before the bytes are taken.
    // giflib copied the colour map, which leaves this one to be freed here.
    EGifCloseFile (gif, &error);
    GifFreeMapObject (map);
    return out.getMemoryBlock();
}

// One plain frame placed on a screen of another size. `frame` goes into the descriptor unchanged
// and is not compared with `screen`, so it may be smaller or reach outside.
juce::MemoryBlock gifFrame (juce::Rectangle<int> screen, juce::Rectangle<int> frame, juce::Colour colour)
{
    GifColorType colours[2] { { 0, 0, 0 }, { colour.getRed(), colour.getGreen(), colour.getBlue() } };
    juce::MemoryOutputStream out;
    int error = 0;
    auto* gif = EGifOpen (&out, gifWrite, &error);
    auto* map = GifMakeMapObject (2, colours);
    EGifPutScreenDesc (gif, screen.getWidth(), screen.getHeight(), 1, 0, map);
    EGifPutImageDesc (gif, frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight(), false, nullptr);
    // Index 1 is the given colour; index 0 is black and no pixel uses it.
    std::vector<GifPixelType> line ((size_t) frame.getWidth(), 1);
    for (int y = 0; y < frame.getHeight(); ++y)
        EGifPutLine (gif, line.data(), frame.getWidth());
    EGifCloseFile (gif, &error);
    GifFreeMapObject (map);
    return out.getMemoryBlock();
}

// One full-size frame for each colour. Every pixel is index 0 throughout, so what differs between
// frames is the colour table: the first uses the global one, later ones bring their own. `frames`
// must not be empty, because its first colour makes the global table.
juce::MemoryBlock animatedGif (int width, int height, const std::vector<juce::Colour>& frames)
{
    juce::MemoryOutputStream out;
    int error = 0;
    auto* gif = EGifOpen (&out, gifWrite, &error);
    EGifSetGifVersion (gif, true);
    const auto mapOf = [] (juce::Colour c) {
        GifColorType colours[2] { { c.getRed(), c.getGreen(), c.getBlue() }, { 0, 0, 0 } };
        return GifMakeMapObject (2, colours);
    };
    auto* global = mapOf (frames.front());
    EGifPutScreenDesc (gif, width, height, 1, 0, global);
    const char comment[] = "frames";
    EGifPutComment (gif, comment);

    std::vector<GifPixelType> line ((size_t) width, 0);
    for (size_t f = 0; f < frames.size(); ++f)
    {
        GraphicsControlBlock control {};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        // The delay counts hundredths of a second, so 10 is a tenth of a second.
        control.DelayTime = 10;
        // Index 0 carries the frame's colour here, so it must not be declared transparent as in
        // `gif`.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const auto length = EGifGCBToExtension (&control, extension);
        EGifPutExtension (gif, GRAPHICS_EXT_FUNC_CODE, (int) length, extension);

        // A null map leaves the local table out, and the frame then falls back on the global one.
        auto* local = f == 0 ? nullptr : mapOf (frames[f]);
        EGifPutImageDesc (gif, 0, 0, width, height, false, local);
        for (int y = 0; y < height; ++y)
            EGifPutLine (gif, line.data(), width);
        // The descriptor call made its own copy, so the map can go at once.
        if (local != nullptr)
            GifFreeMapObject (local);
    }
    EGifCloseFile (gif, &error);
    GifFreeMapObject (global);
    return out.getMemoryBlock();
}

// Inserts a text chunk between the image data and the end chunk, where a decoder meets it after
// the pixels. `png` must be a complete file that ends in its end chunk.
juce::MemoryBlock pngWithTextAfterData (const juce::MemoryBlock& png, const juce::String& text)
{
    // The end chunk is the last twelve bytes: length, type and checksum.
    const auto end = png.getSize() - 12;
    juce::MemoryOutputStream out;
    out.write (png.getData(), end);
    juce::MemoryOutputStream chunk;
    chunk.write ("Comment", 8); // the keyword and its terminating zero
    chunk.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    appendPngChunk (out, "tEXt", chunk.getData(), chunk.getDataSize());
    out.write (static_cast<const char*> (png.getData()) + end, 12);
    return out.getMemoryBlock();
}

// Encodes as RGB without alpha, so a cleared pixel becomes black. libjpeg's standard error handler
// is installed, which ends the process on a fatal error.
juce::MemoryBlock jpeg (const juce::Image& picture, bool progressive)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr error {};
    cinfo.err = jpeg_std_error (&error);
    jpeg_create_compress (&cinfo);

    // With a null buffer, `jpeg_mem_dest` makes libjpeg allocate one and grow it as needed.
    // Pointer and size are final after `jpeg_finish_compress`, and the caller has to free the
    // memory.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&cinfo, &buffer, &size);
    cinfo.image_width = (JDIMENSION) picture.getWidth();
    cinfo.image_height = (JDIMENSION) picture.getHeight();
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They would also
    // overwrite the quality and the progression, so those come after.
    jpeg_set_defaults (&cinfo);
    jpeg_set_quality (&cinfo, 95, TRUE);
    if (progressive)
        jpeg_simple_progression (&cinfo);
    jpeg_start_compress (&cinfo, TRUE);

    std::vector<JSAMPLE> row ((size_t) picture.getWidth() * 3);
    // `jpeg_write_scanlines` advances `next_scanline`, which both ends this loop and selects the
    // row to read.
    while (cinfo.next_scanline < cinfo.image_height)
    {
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto c = picture.getPixelAt (x, (int) cinfo.next_scanline);
            row[(size_t) x * 3] = c.getRed();
            row[(size_t) x * 3 + 1] = c.getGreen();
            row[(size_t) x * 3 + 2] = c.getBlue();
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines (&cinfo, &r, 1);
    }
    jpeg_finish_compress (&cinfo);
    jpeg_destroy_compress (&cinfo);

    juce::MemoryBlock data (buffer, size);
    std::free (buffer);
    return data;
}

// Keeps the first `bytes` bytes; asking for more than there are gives the whole block.
juce::MemoryBlock cut (const juce::MemoryBlock& data, size_t bytes)
{
    return juce::MemoryBlock (data.getData(), juce::jmin (bytes, data.getSize()));
}

// A small PNG whose header carries any size asked for, while its image data is a fixed 65536 bytes
// before compression. For 1000 by 1000 a row takes 4001 bytes, the filter byte included, so the
// data ends after 16 full rows.
juce::MemoryBlock pngClaiming (juce::uint32 width, juce::uint32 height)
{
    juce::MemoryOutputStream out;
    const juce::uint8 signature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    out.write (signature, sizeof (signature));

    juce::MemoryOutputStream header;
    appendBigEndian (header, width);
    appendBigEndian (header, height);
    const juce::uint8 rest[] { 8, 6, 0, 0, 0 }; // 8-bit RGBA, not interlaced
    header.write (rest, sizeof (rest));
    appendPngChunk (out, "IHDR", header.getData(), header.getDataSize());

    // Image data that inflates to rows of zeros, as far as it goes.
    std::vector<Bytef> rows (1 << 16, 0), packed (compressBound ((uLong) rows.size()));
    // Goes in as the room available and comes back as the number of bytes used.
    auto packedSize = (uLongf) packed.size();
    compress (packed.data(), &packedSize, rows.data(), (uLong) rows.size());
    appendPngChunk (out, "IDAT", packed.data(), packedSize);
    return out.getMemoryBlock();
}

// Inverts up to `count` bytes at the start of the first IDAT chunk. Without `matchingChecksum` the
// chunk's checksum no longer fits its data; with it the checksum is made anew, so the damage is
// left for the decompression to meet. Data without an IDAT chunk comes back unchanged.
juce::MemoryBlock corruptPngData (const juce::MemoryBlock& png, int count, bool matchingChecksum)
{
    auto data = png;
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    // Starts after the eight signature bytes. `i` stands at a chunk's length field, with the type
    // at `i + 4` and the data at `i + 8`.
    for (size_t i = 8; i + 8 < data.getSize();)
    {
        const auto length = juce::ByteOrder::bigEndianInt (bytes + i);
        if (std::memcmp (bytes + i + 4, "IDAT", 4) == 0)
        {
            for (size_t k = 0; k < (size_t) count && k < length; ++k)
                bytes[i + 8 + k] ^= 0xff;
            if (matchingChecksum)
            {
                // Covers type and data, as in `appendPngChunk`, and is stored with the highest
                // byte first right after the data.
                const auto crc = (juce::uint32) crc32 (0, bytes + i + 4, (uInt) length + 4);
                for (int k = 0; k < 4; ++k)
                    bytes[i + 8 + length + (size_t) k] = (juce::uint8) (crc >> (24 - 8 * k));
            }
            break;
        }
        // Length, type and checksum take twelve bytes around the data: the 13-byte header chunk at
        // 8 leads to the next one at 33.
        i += 12 + length;
    }
    return data;
}

// Walks the segments to the first start-of-scan marker and overwrites sixteen bytes in the middle
// of what follows its header. The headers and tables stay intact, so decoding starts normally and
// fails partway.
juce::MemoryBlock corruptJpegData (const juce::MemoryBlock& jpeg)
{
    auto data = jpeg;
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    const auto size = data.getSize();
    // Starts after the two-byte start-of-image marker, which has no length field.
    for (size_t i = 2; i + 4 < size;)
    {
        const auto length = (size_t) (bytes[i + 2] << 8 | bytes[i + 3]);
        if (bytes[i + 1] == 0xda)
        {
            // Stuffed 0xff bytes are runs of one bits: no table gives a code that long.
            const auto middle = i + 2 + length + (size - i - 2 - length) / 2;
            for (size_t k = 0; k < 16; k += 2)
            {
                // A zero after 0xff marks it as data; without it the decoder would read a marker
                // there.
                bytes[middle + k] = 0xff;
                bytes[middle + k + 1] = 0x00;
            }
            break;
        }
        // The stored length includes its own two bytes but not the two of the marker.
        i += 2 + length;
    }
    return data;
}

// Overwrites the first eight bytes of the first frame's compressed data. The frame must have no
// local colour table, as in the output of `gif`, because the fixed offset below does not allow for
// one.
juce::MemoryBlock corruptGifData (const juce::MemoryBlock& gif)
{
    auto data = gif;
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    // The header and screen descriptor take 13 bytes. Byte 10 tells whether a global table follows
    // and how large it is: low bits of 7 mean 256 colours, 3 << 8 = 768 bytes, so the walk goes on
    // at 781.
    size_t i = 13;
    if ((bytes[10] & 0x80) != 0)
        i += (size_t) 3 << ((bytes[10] & 7) + 1);

    while (i < data.getSize() && bytes[i] == '!') // extensions before the frame
    {
        // Skips the introducer and the label, then the data blocks, each led by its length, up to
        // the zero that ends them.
        i += 2;
        while (bytes[i] != 0)
            i += bytes[i] + 1u;
        ++i;
    }

    // Past the descriptor, the code size and the first block's length: all-one codes, which
    // name entries the table does not have yet.
    const auto codes = i + 10 + 2;
    for (size_t k = 0; k < 8; ++k)
        bytes[codes + k] = 0xff;
    return data;
}

// One picture in every kind of damage made here, under file names whose endings tell the format.
// The cut ones lose half their bytes, the no-end ones just the closing marker, and the corrupt
// ones keep their length.
std::vector<Damaged> damagedForms (const juce::Image& picture)
{
    const auto pngData = png (picture);
    const auto gifData = gif (picture);
    const auto jpegData = jpeg (picture);
    const auto progressive = jpeg (picture, true);
    // Drops the last `endMarker` bytes, which leaves the image data whole.
    const auto before = [] (const juce::MemoryBlock& d, size_t endMarker) { return cut (d, d.getSize() - endMarker); };

    return {
        { "cut.png", cut (pngData, pngData.getSize() / 2) },
        { "no-end.png", before (pngData, 12) }, // IEND: length, type and checksum
        { "corrupt-idat.png", corruptPngData (pngData, 20) },
        { "corrupt-idat-checked.png", corruptPngData (pngData, 20, true) },
        { "cut.gif", cut (gifData, gifData.getSize() / 2) },
        { "no-end.gif", before (gifData, 1) }, // the trailer
        { "corrupt.gif", corruptGifData (gifData) },
        { "cut.jpg", cut (jpegData, jpegData.getSize() / 2) },
        { "no-end.jpg", before (jpegData, 2) }, // EOI
        { "cut-progressive.jpg", cut (progressive, progressive.getSize() / 2) },
        { "no-end-progressive.jpg", before (progressive, 2) },
        { "corrupt.jpg", corruptJpegData (jpegData) },
    };
}

// A JPEG with a frame header but no image data. Height comes before width, both with the high byte
// first: 300 is stored as 0x01 0x2c. Two bytes limit each to 65535.
juce::MemoryBlock jpegClaiming (int width, int height)
{
    const juce::uint8 bytes[] { 0xff, 0xd8,                         // start of image
                                0xff, 0xe0, 0x00, 0x04, 0x00, 0x00, // an empty application segment
                                0xff, 0xc0, 0x00, 0x11, 0x08,       // baseline frame, 8 bits
                                (juce::uint8) (height >> 8), (juce::uint8) height,
                                (juce::uint8) (width >> 8), (juce::uint8) width,
                                0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01,
                                0xff, 0xd9 };
    return juce::MemoryBlock (bytes, sizeof (bytes));
}

// The same idea for GIF, with the low byte first: 300 is stored as 0x2c 0x01. Screen and frame
// claim the same size, and the file stays equally short whatever it is.
juce::MemoryBlock gifClaiming (int width, int height)
{
    const juce::uint8 bytes[] { 'G', 'I', 'F', '8', '9', 'a',
                                (juce::uint8) width, (juce::uint8) (width >> 8),
                                (juce::uint8) height, (juce::uint8) (height >> 8),
                                0x00, 0x00, 0x00, // no global colour table
                                0x2c, 0, 0, 0, 0,
                                (juce::uint8) width, (juce::uint8) (width >> 8),
                                (juce::uint8) height, (juce::uint8) (height >> 8),
                                0x80, 0, 0, 0, 255, 255, 255, // a local table of two colours
                                0x02, 0x02, 0x44, 0x01, 0x00, 0x3b };
    return juce::MemoryBlock (bytes, sizeof (bytes));
}

// Replaces a file already there under that name. The file is returned whether or not the writing
// worked.
juce::File write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& data)
{
    const auto file = folder.getChildFile (name);
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}
} // namespace encodedimages
