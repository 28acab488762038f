#include "model/ImageDecoder.h"

#include "model/RegularFile.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace
{
using Format = ImageDecoder::Format;
using Header = ImageDecoder::Header;
using ShouldStop = ImageDecoder::ShouldStop;
using juce::uint8;

bool withinBounds (juce::int64 width, juce::int64 height) noexcept
{
    return width > 0 && height > 0 && width <= ImageDecoder::maxSide && height <= ImageDecoder::maxSide
           && width * height <= ImageDecoder::maxPixels;
}

int toInt (juce::uint32 value) noexcept
{
    return (int) std::min (value, (juce::uint32) std::numeric_limits<int>::max());
}

bool stopRequested (const ShouldStop& shouldStop)
{
    return shouldStop != nullptr && shouldStop();
}

/** How often (in rows) a decode asks whether to stop. */
constexpr int rowsBetweenStopChecks = 32;

//==============================================================================================
// Headers

constexpr uint8 pngSignature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

bool readExactly (juce::InputStream& in, uint8* out, int count)
{
    return in.read (out, count) == count;
}

Header pngHeader (juce::InputStream& in)
{
    uint8 bytes[24];
    if (! readExactly (in, bytes, (int) sizeof (bytes)) || std::memcmp (bytes, pngSignature, sizeof (pngSignature)) != 0
        || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return {};

    return { Format::png, toInt (juce::ByteOrder::bigEndianInt (bytes + 16)), toInt (juce::ByteOrder::bigEndianInt (bytes + 20)) };
}

Header gifHeader (juce::InputStream& in)
{
    uint8 bytes[10];
    if (! readExactly (in, bytes, (int) sizeof (bytes))
        || (std::memcmp (bytes, "GIF87a", 6) != 0 && std::memcmp (bytes, "GIF89a", 6) != 0))
        return {};

    return { Format::gif, (int) juce::ByteOrder::littleEndianShort (bytes + 6), (int) juce::ByteOrder::littleEndianShort (bytes + 8) };
}

/** Walks the marker segments up to the frame header, seeking over the others, so a large
    metadata segment costs no read. */
Header jpegHeader (juce::InputStream& in)
{
    uint8 start[2];
    if (! readExactly (in, start, 2) || start[0] != 0xff || start[1] != 0xd8)
        return {};

    const auto total = in.getTotalLength();
    while (! in.isExhausted())
    {
        if ((uint8) in.readByte() != 0xff)
            continue; // stray bytes between segments are passed over, as decoders do

        uint8 marker = 0xff;
        while (marker == 0xff && ! in.isExhausted())
            marker = (uint8) in.readByte();

        if (marker == 0x00 || marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // no segment follows these
        if (marker == 0xd9 || marker == 0xda || marker == 0xff)
            return {}; // the image data or its end before any frame header

        uint8 length[2];
        if (! readExactly (in, length, 2))
            return {};
        const int segment = juce::ByteOrder::bigEndianShort (length) & 0xffff;
        if (segment < 2)
            return {};

        const bool isFrameHeader = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (isFrameHeader)
        {
            uint8 frame[5];
            if (segment < 7 || ! readExactly (in, frame, 5))
                return {};
            return { Format::jpeg, (int) (juce::ByteOrder::bigEndianShort (frame + 3) & 0xffff),
                     (int) (juce::ByteOrder::bigEndianShort (frame + 1) & 0xffff) };
        }

        const auto next = in.getPosition() + segment - 2;
        if (total >= 0 && next > total)
            return {};
        if (! in.setPosition (next))
            return {};
    }
    return {};
}

Header sniff (juce::InputStream& in)
{
    uint8 first[4] {};
    const auto start = in.getPosition();
    if (in.read (first, 4) != 4 || ! in.setPosition (start))
        return {};

    if (first[0] == pngSignature[0] && first[1] == 'P')
        return pngHeader (in);
    if (first[0] == 'G' && first[1] == 'I' && first[2] == 'F')
        return gifHeader (in);
    if (first[0] == 0xff && first[1] == 0xd8)
        return jpegHeader (in);
    return {};
}

//==============================================================================================
/** The kept size of a picture: its longer side at most maxKeptSide, the aspect ratio kept. */
juce::Point<int> keptSize (int width, int height, int maxKeptSide) noexcept
{
    const auto longer = std::max (width, height);
    if (longer <= maxKeptSide)
        return { width, height };

    const auto scaled = [&] (int side) { return (int) std::max<juce::int64> (1, ((juce::int64) side * maxKeptSide + longer / 2) / longer); };
    return { scaled (width), scaled (height) };
}

/** Averages the rows of an RGBA picture (straight alpha, 8 bits a channel), given one at a time
    from the top, into an ARGB image of a smaller or equal size: every source pixel adds to the
    one kept pixel it falls in, with its colour weighted by its alpha. */
class RowScaler
{
public:
    bool start (int sourceWidth, int sourceHeight, juce::Point<int> kept)
    {
        srcW = sourceWidth;
        srcH = sourceHeight;
        dstW = kept.x;
        dstH = kept.y;
        if (dstW <= 0 || dstH <= 0 || dstW > srcW || dstH > srcH)
            return false;

        image = juce::Image (juce::Image::ARGB, dstW, dstH, false, juce::SoftwareImageType());
        if (! image.isValid())
            return false;

        columnOf.resize ((size_t) srcW);
        columnCount.assign ((size_t) dstW, 0);
        for (int x = 0; x < srcW; ++x)
        {
            columnOf[(size_t) x] = (int) ((juce::int64) x * dstW / srcW);
            ++columnCount[(size_t) columnOf[(size_t) x]];
        }
        sums.assign ((size_t) dstW * 4, 0);
        return true;
    }

    void addRow (const uint8* rgba)
    {
        if (rowsAdded >= srcH)
            return;

        const int target = (int) ((juce::int64) rowsAdded * dstH / srcH);
        if (target != currentRow)
            flush();
        currentRow = target;

        for (int x = 0; x < srcW; ++x, rgba += 4)
        {
            const juce::uint32 a = rgba[3];
            auto* sum = &sums[(size_t) columnOf[(size_t) x] * 4];
            sum[0] += a;
            sum[1] += (rgba[0] * a + 127) / 255;
            sum[2] += (rgba[1] * a + 127) / 255;
            sum[3] += (rgba[2] * a + 127) / 255;
        }
        ++rowsInCurrent;
        ++rowsAdded;
    }

    /** The image once every source row has been given; invalid before. */
    juce::Image finish()
    {
        if (rowsAdded != srcH)
            return {};
        flush();
        return image;
    }

private:
    void flush()
    {
        if (rowsInCurrent == 0)
            return;

        const juce::Image::BitmapData pixels (image, 0, currentRow, dstW, 1, juce::Image::BitmapData::writeOnly);
        for (int x = 0; x < dstW; ++x)
        {
            const auto count = (juce::uint64) columnCount[(size_t) x] * (juce::uint64) rowsInCurrent;
            auto* sum = &sums[(size_t) x * 4];
            const auto average = [count] (juce::uint64 s) { return (uint8) ((s + count / 2) / count); };
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, 0))
                ->setARGB (average (sum[0]), average (sum[1]), average (sum[2]), average (sum[3]));
        }

        std::fill (sums.begin(), sums.end(), 0);
        rowsInCurrent = 0;
    }

    int srcW = 0, srcH = 0, dstW = 0, dstH = 0;
    int rowsAdded = 0, currentRow = 0, rowsInCurrent = 0;
    std::vector<int> columnOf;
    std::vector<juce::uint32> columnCount;
    std::vector<juce::uint64> sums;
    juce::Image image;
};

/** Bytes held in memory, read with a bound on every read. */
struct Input
{
    const uint8* data = nullptr;
    size_t size = 0;
    size_t position = 0;

    size_t take (void* out, size_t wanted) noexcept
    {
        const auto count = std::min (wanted, size - position);
        std::memcpy (out, data + position, count);
        position += count;
        return count;
    }
};

//==============================================================================================
// PNG. libpng reports an error by jumping back to the frame that called setjmp, so that frame
// holds no object with a destructor: everything the decode changes lives in a PngJob of the
// caller, and the jump lands where nothing needs unwinding.

struct PngJob
{
    Input input;
    int maxKeptSide = 0;
    const ShouldStop* shouldStop = nullptr;
    RowScaler scaler;
    std::vector<uint8> pixels; // one row, or the whole picture when it is interlaced
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~PngJob()
    {
        if (png != nullptr)
            png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

[[noreturn]] void pngFail (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void pngIgnoreWarning (png_structp, png_const_charp) {}

void pngRead (png_structp png, png_bytep out, size_t length)
{
    auto& input = *static_cast<Input*> (png_get_io_ptr (png));
    if (input.take (out, length) != length)
        png_error (png, "truncated");
}

bool readPng (PngJob& job)
{
    if (setjmp (png_jmpbuf (job.png)))
        return false;

    png_set_user_limits (job.png, ImageDecoder::maxSide, ImageDecoder::maxSide);
    png_set_chunk_malloc_max (job.png, 8 << 20); // compressed text and profiles: far more than any real one
    png_set_read_fn (job.png, &job.input, pngRead);
    png_read_info (job.png, job.info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR (job.png, job.info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (! withinBounds (width, height))
        return false;

    // Always 8-bit RGBA with straight alpha.
    png_set_expand (job.png);
    png_set_strip_16 (job.png);
    png_set_gray_to_rgb (job.png);
    png_set_add_alpha (job.png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling (job.png);
    png_read_update_info (job.png, job.info);

    const auto w = (int) width, h = (int) height;
    const auto rowBytes = (size_t) w * 4;
    if (png_get_rowbytes (job.png, job.info) != rowBytes || ! job.scaler.start (w, h, keptSize (w, h, job.maxKeptSide)))
        return false;

    if (passes == 1)
    {
        job.pixels.resize (rowBytes);
        for (int y = 0; y < h; ++y)
        {
            if (y % rowsBetweenStopChecks == 0 && stopRequested (*job.shouldStop))
                return false;
            png_read_row (job.png, job.pixels.data(), nullptr);
            job.scaler.addRow (job.pixels.data());
        }
    }
    else
    {
        // Each pass of an interlaced picture fills in rows all over it.
        job.pixels.resize (rowBytes * (size_t) h);
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < h; ++y)
            {
                if (y % rowsBetweenStopChecks == 0 && stopRequested (*job.shouldStop))
                    return false;
                png_read_row (job.png, job.pixels.data() + rowBytes * (size_t) y, nullptr);
            }

        for (int y = 0; y < h; ++y)
            job.scaler.addRow (job.pixels.data() + rowBytes * (size_t) y);
    }

    // A file cut short anywhere is damaged, also after its last row: it must run to its end.
    png_read_end (job.png, nullptr);
    return true;
}

juce::Image decodePng (Input input, int maxKeptSide, const ShouldStop& shouldStop)
{
    PngJob job;
    job.input = input;
    job.maxKeptSide = maxKeptSide;
    job.shouldStop = &shouldStop;
    job.png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngIgnoreWarning);
    if (job.png == nullptr)
        return {};
    job.info = png_create_info_struct (job.png);
    if (job.info == nullptr)
        return {};

    return readPng (job) ? job.scaler.finish() : juce::Image();
}

//==============================================================================================
// JPEG: the same arrangement as for PNG, around libjpeg's error manager.

struct JpegErrorManager
{
    jpeg_error_mgr pub; // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
};

/** A progressive file can hold any number of scans, each decoded over the whole picture; real
    ones have about ten. */
constexpr int maxJpegScans = 500;
/** libjpeg's own working memory; beyond it the decode fails instead of swapping to disk. */
constexpr long maxJpegMemory = 512L << 20;

struct JpegJob
{
    jpeg_decompress_struct cinfo {};
    JpegErrorManager error {};
    jpeg_progress_mgr progress {};
    bool created = false;
    int maxKeptSide = 0;
    const ShouldStop* shouldStop = nullptr;
    RowScaler scaler;
    std::vector<uint8> row, rgba;

    ~JpegJob()
    {
        if (created)
            jpeg_destroy_decompress (&cinfo);
    }
};

[[noreturn]] void jpegFail (j_common_ptr cinfo)
{
    std::longjmp (reinterpret_cast<JpegErrorManager*> (cinfo->err)->jump, 1);
}

void jpegMessage (j_common_ptr cinfo, int level)
{
    // libjpeg only warns when the data ends or breaks off, or when its entropy-coded data is
    // corrupt, and then makes up the rest of the picture: that is a damaged file, as a PNG
    // whose data fails its checks is. Stray bytes between segments leave the picture whole
    // and are passed over, as other readers do.
    if (level >= 0)
        return;

    switch (cinfo->err->msg_code)
    {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
            jpegFail (cinfo);
        default:
            break;
    }
}

void jpegSilent (j_common_ptr) {}

void jpegProgress (j_common_ptr cinfo)
{
    const auto& job = *static_cast<const JpegJob*> (cinfo->client_data);
    if (reinterpret_cast<j_decompress_ptr> (cinfo)->input_scan_number > maxJpegScans || stopRequested (*job.shouldStop))
        jpegFail (cinfo);
}

bool readJpeg (JpegJob& job, const Input& input)
{
    job.cinfo.err = jpeg_std_error (&job.error.pub);
    job.error.pub.error_exit = jpegFail;
    job.error.pub.emit_message = jpegMessage;
    job.error.pub.output_message = jpegSilent;
    if (setjmp (job.error.jump))
        return false;

    jpeg_create_decompress (&job.cinfo);
    job.created = true;
    job.cinfo.client_data = &job;
    job.cinfo.mem->max_memory_to_use = maxJpegMemory;
    job.progress.progress_monitor = jpegProgress;
    job.cinfo.progress = &job.progress;
    jpeg_mem_src (&job.cinfo, input.data, (unsigned long) input.size);

    if (jpeg_read_header (&job.cinfo, TRUE) != JPEG_HEADER_OK
        || ! withinBounds (job.cinfo.image_width, job.cinfo.image_height))
        return false;

    // libjpeg scales by 1/2, 1/4 or 1/8 almost for free: take the smallest that still covers the
    // kept size, and average the rest.
    const auto w = (int) job.cinfo.image_width, h = (int) job.cinfo.image_height;
    const auto kept = keptSize (w, h, job.maxKeptSide);
    job.cinfo.scale_num = 1;
    job.cinfo.scale_denom = 1;
    for (const unsigned int d : { 8u, 4u, 2u })
        if ((w + (int) d - 1) / (int) d >= kept.x && (h + (int) d - 1) / (int) d >= kept.y)
        {
            job.cinfo.scale_denom = d;
            break;
        }

    const bool cmyk = job.cinfo.jpeg_color_space == JCS_CMYK || job.cinfo.jpeg_color_space == JCS_YCCK;
    job.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress (&job.cinfo);

    const auto ow = (int) job.cinfo.output_width, oh = (int) job.cinfo.output_height;
    const int components = job.cinfo.output_components;
    if (components != (cmyk ? 4 : 3) || ow <= 0 || oh <= 0 || ow > w || oh > h
        || ! job.scaler.start (ow, oh, keptSize (ow, oh, job.maxKeptSide)))
        return false;

    job.row.resize ((size_t) ow * (size_t) components);
    job.rgba.resize ((size_t) ow * 4);
    while (job.cinfo.output_scanline < job.cinfo.output_height)
    {
        JSAMPROW row = job.row.data();
        if (jpeg_read_scanlines (&job.cinfo, &row, 1) != 1)
            return false;

        for (int x = 0; x < ow; ++x)
        {
            const auto* in = &job.row[(size_t) (x * components)];
            auto* out = &job.rgba[(size_t) x * 4];
            if (cmyk)
            {
                // Stored inverted, as the files that carry CMYK write it.
                const juce::uint32 k = in[3];
                out[0] = (uint8) (in[0] * k / 255);
                out[1] = (uint8) (in[1] * k / 255);
                out[2] = (uint8) (in[2] * k / 255);
            }
            else
            {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
            out[3] = 0xff;
        }
        job.scaler.addRow (job.rgba.data());
    }

    // Reads on to the end of the image: a file cut short after its last scan is damaged too.
    return jpeg_finish_decompress (&job.cinfo) == TRUE;
}

juce::Image decodeJpeg (Input input, int maxKeptSide, const ShouldStop& shouldStop)
{
    JpegJob job;
    job.maxKeptSide = maxKeptSide;
    job.shouldStop = &shouldStop;
    return readJpeg (job, input) ? job.scaler.finish() : juce::Image();
}

//==============================================================================================
// GIF: giflib reports errors by its return codes. Only the first frame is shown.

int gifRead (GifFileType* gif, GifByteType* out, int length)
{
    if (length <= 0)
        return 0;
    return (int) static_cast<Input*> (gif->UserData)->take (out, (size_t) length);
}

juce::Image decodeGifFrame (GifFileType* gif, int transparent, int maxKeptSide, const ShouldStop& shouldStop)
{
    const auto& frame = gif->Image;
    const auto* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0 || frame.Left < 0 || frame.Top < 0
        || ! withinBounds (frame.Width, frame.Height))
        return {};

    // The picture is the logical screen its header claims; a frame reaching past it is cut.
    const auto width = gif->SWidth, height = gif->SHeight;
    if (! withinBounds (width, height))
        return {};

    std::vector<GifPixelType> indices ((size_t) frame.Width * (size_t) frame.Height);
    const auto readLine = [&] (int y) { return DGifGetLine (gif, &indices[(size_t) y * (size_t) frame.Width], frame.Width) != GIF_ERROR; };

    if (frame.Interlace)
    {
        constexpr int first[] { 0, 4, 2, 1 }, step[] { 8, 8, 4, 2 };
        for (int pass = 0, n = 0; pass < 4; ++pass)
            for (int y = first[pass]; y < frame.Height; y += step[pass], ++n)
                if ((n % rowsBetweenStopChecks == 0 && stopRequested (shouldStop)) || ! readLine (y))
                    return {};
    }
    else
    {
        for (int y = 0; y < frame.Height; ++y)
            if ((y % rowsBetweenStopChecks == 0 && stopRequested (shouldStop)) || ! readLine (y))
                return {};
    }

    RowScaler scaler;
    const int w = width, h = height;
    if (! scaler.start (w, h, keptSize (w, h, maxKeptSide)))
        return {};

    std::vector<uint8> rgba ((size_t) w * 4);
    const int shownColumns = juce::jlimit (0, frame.Width, w - frame.Left);
    for (int y = 0; y < h; ++y)
    {
        std::fill (rgba.begin(), rgba.end(), 0);
        if (y >= frame.Top && y - frame.Top < frame.Height)
        {
            const auto* line = &indices[(size_t) (y - frame.Top) * (size_t) frame.Width];
            for (int x = 0; x < shownColumns; ++x)
            {
                const int index = line[x];
                if (index == transparent || index >= map->ColorCount)
                    continue;
                auto* out = &rgba[(size_t) (frame.Left + x) * 4];
                out[0] = map->Colors[index].Red;
                out[1] = map->Colors[index].Green;
                out[2] = map->Colors[index].Blue;
                out[3] = 0xff;
            }
        }
        scaler.addRow (rgba.data());
    }
    return scaler.finish();
}

/** Walks the blocks after the shown frame, from where giflib left off (just past the frame's
    data), to the trailer, reading over them without decoding or keeping anything: a file cut
    short anywhere, also after its first frame, is damaged. */
bool runsToTrailer (Input& input)
{
    uint8 byte = 0;
    const auto next = [&input, &byte] { return input.take (&byte, 1) == 1; };
    const auto skip = [&input] (size_t count) {
        if (input.size - input.position < count)
            return false;
        input.position += count;
        return true;
    };
    const auto skipSubBlocks = [&] {
        for (;;)
        {
            if (! next())
                return false;
            if (byte == 0)
                return true;
            if (! skip (byte))
                return false;
        }
    };

    for (;;)
    {
        if (! next())
            return false;

        switch (byte)
        {
            case ';': // the trailer
                return true;

            case '!': // an extension: its label, then its data
                if (! next() || ! skipSubBlocks())
                    return false;
                break;

            case ',': // another frame: its descriptor, local colour table and image data
            {
                uint8 descriptor[9];
                if (input.take (descriptor, sizeof (descriptor)) != sizeof (descriptor))
                    return false;
                if ((descriptor[8] & 0x80) != 0 && ! skip ((size_t) 3 << ((descriptor[8] & 7) + 1)))
                    return false;
                if (! next() || ! skipSubBlocks()) // the code size, then the codes
                    return false;
                break;
            }

            default:
                return false;
        }
    }
}

juce::Image decodeGif (Input input, int maxKeptSide, const ShouldStop& shouldStop)
{
    int error = 0;
    auto* gif = DGifOpen (&input, gifRead, &error);
    if (gif == nullptr)
        return {};
    const juce::ScopeGuard close { [gif] {
        int closeError = 0;
        DGifCloseFile (gif, &closeError);
    } };

    int transparent = NO_TRANSPARENT_COLOR;
    for (;;)
    {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType (gif, &record) == GIF_ERROR)
            return {};

        if (record == IMAGE_DESC_RECORD_TYPE)
        {
            if (DGifGetImageDesc (gif) == GIF_ERROR)
                return {};
            auto image = decodeGifFrame (gif, transparent, maxKeptSide, shouldStop);
            return image.isValid() && runsToTrailer (input) ? image : juce::Image();
        }

        if (record != EXTENSION_RECORD_TYPE)
            return {}; // the end, or a record giflib does not know, before any frame

        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension (gif, &code, &block) == GIF_ERROR)
            return {};
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4)
        {
            GraphicsControlBlock control {};
            if (DGifExtensionToGCB (block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        while (block != nullptr)
            if (DGifGetExtensionNext (gif, &block) == GIF_ERROR)
                return {};
    }
}
} // namespace

//==============================================================================================
bool ImageDecoder::Header::isDecodable() const noexcept
{
    return format != Format::unknown && withinBounds (width, height);
}

ImageDecoder::Header ImageDecoder::readHeader (const void* data, size_t size)
{
    if (data == nullptr)
        return {};
    juce::MemoryInputStream in (data, size, false);
    return sniff (in);
}

ImageDecoder::Header ImageDecoder::readFileHeader (const juce::File& file)
{
    const auto in = RegularFile (file).createInputStream();
    return in != nullptr ? sniff (*in) : Header();
}

juce::Image ImageDecoder::decode (const void* data, size_t size, int maxKeptSide, const ShouldStop& shouldStop)
{
    const auto header = readHeader (data, size);
    if (! header.isDecodable() || maxKeptSide <= 0)
        return {};

    const Input input { static_cast<const uint8*> (data), size, 0 };
    try
    {
        switch (header.format)
        {
            case Format::png: return decodePng (input, maxKeptSide, shouldStop);
            case Format::jpeg: return decodeJpeg (input, maxKeptSide, shouldStop);
            case Format::gif: return decodeGif (input, maxKeptSide, shouldStop);
            case Format::unknown: break;
        }
    }
    catch (const std::bad_alloc&)
    {
        // A picture within the bounds that still does not fit in memory: none.
    }
    return {};
}

juce::Image ImageDecoder::decodeFile (const juce::File& file, int maxKeptSide, const ShouldStop& shouldStop)
{
    // The header first: a picture beyond the bounds is refused before its file is read.
    const RegularFile opened (file);
    const auto in = opened.createInputStream();
    juce::MemoryBlock data;
    if (in == nullptr || ! sniff (*in).isDecodable() || ! opened.readWhole (data, maxFileBytes))
        return {};

    return decode (data.getData(), data.getSize(), maxKeptSide, shouldStop);
}
