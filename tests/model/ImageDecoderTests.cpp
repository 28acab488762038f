#include <gtest/gtest.h>

#include "support/EncodedImages.h"
#include "model/ImageDecoder.h"

#include <cstring>
#include <sys/stat.h>

namespace
{
using encodedimages::PngForm;

struct Case
{
    const char* name;
    juce::MemoryBlock data;
    bool colour = true; // false: grey levels only
    bool alpha = true;  // the transparent column survives
    int tolerance = 2;
};

/** Every form the decoder reads, from the same 64x48 picture. */
std::vector<Case> everyForm (const juce::Image& picture)
{
    return {
        { "PNG RGBA", encodedimages::png (picture, PngForm::rgba8) },
        { "PNG RGB", encodedimages::png (picture, PngForm::rgb8), true, false },
        { "PNG grey", encodedimages::png (picture, PngForm::grey8), false, false },
        { "PNG grey and alpha", encodedimages::png (picture, PngForm::greyAlpha8), false },
        { "PNG palette", encodedimages::png (picture, PngForm::palette8) },
        { "PNG 16 bits", encodedimages::png (picture, PngForm::rgba16) },
        { "PNG interlaced", encodedimages::png (picture, PngForm::rgba8, true) },
        { "PNG palette interlaced", encodedimages::png (picture, PngForm::palette8, true) },
        { "GIF", encodedimages::gif (picture) },
        { "GIF interlaced", encodedimages::gif (picture, true) },
        { "JPEG", encodedimages::jpeg (picture), true, false, 12 },
        { "JPEG progressive", encodedimages::jpeg (picture, true), true, false, 12 },
    };
}

void expectNear (juce::Colour actual, juce::Colour expected, int tolerance, const std::string& what)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << what;
}

/** The four quarters' colours at their centres, and the transparent first column. */
void expectQuarters (const juce::Image& image, const Case& c)
{
    const int w = image.getWidth(), h = image.getHeight();
    const std::pair<juce::Point<int>, juce::Colour> quarters[] {
        { { w / 4, h / 4 }, juce::Colours::red },
        { { 3 * w / 4, h / 4 }, juce::Colours::lime },
        { { w / 4, 3 * h / 4 }, juce::Colours::blue },
        { { 3 * w / 4, 3 * h / 4 }, juce::Colours::white },
    };
    for (const auto& [at, colour] : quarters)
    {
        const auto shown = image.getPixelAt (at.x, at.y);
        const auto what = std::string (c.name) + " at " + at.toString().toStdString();
        if (c.colour)
        {
            expectNear (shown, colour, c.tolerance, what);
        }
        else
        {
            EXPECT_TRUE (shown.getRed() == shown.getGreen() && shown.getGreen() == shown.getBlue()) << what;
        }
    }
    if (c.alpha)
    {
        EXPECT_EQ (image.getPixelAt (0, h / 2).getAlpha(), 0) << c.name;
    }
}

class FileFolder
{
public:
    FileFolder() { folder.createDirectory(); }
    ~FileFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("images");
};
} // namespace

TEST (ImageDecoder, ReadsEveryFormAtItsOwnSize)
{
    const auto picture = encodedimages::quarters (64, 48);
    for (const auto& c : everyForm (picture))
    {
        const auto header = ImageDecoder::readHeader (c.data.getData(), c.data.getSize());
        EXPECT_TRUE (header.isDecodable()) << c.name;
        EXPECT_EQ (header.width, 64) << c.name;
        EXPECT_EQ (header.height, 48) << c.name;

        const auto image = ImageDecoder::decode (c.data.getData(), c.data.getSize(), 4096);
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (64, 48)) << c.name;
        expectQuarters (image, c);
    }
}

TEST (ImageDecoder, AGifIsItsLogicalScreenWithTheFrameOnIt)
{
    // A frame placed past the screen's edge is cut there; what lies around it is transparent.
    const auto data = encodedimages::gifFrame ({ 8, 6 }, { 4, 3, 10, 10 }, juce::Colours::orange);
    const auto image = ImageDecoder::decode (data.getData(), data.getSize(), 4096);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (8, 6));
    EXPECT_EQ (image.getPixelAt (7, 5), juce::Colours::orange);
    EXPECT_EQ (image.getPixelAt (4, 3), juce::Colours::orange);
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (4, 2).getAlpha(), 0);
}

TEST (ImageDecoder, AWholeFileIsReadToItsEndPastThePictureShown)
{
    // What follows the picture is walked to the end marker and passed over: more frames with
    // their own colour tables, comments, text.
    const auto gif = encodedimages::animatedGif (6, 4, { juce::Colours::orange, juce::Colours::blue, juce::Colours::green });
    const auto shown = ImageDecoder::decode (gif.getData(), gif.getSize(), 4096);
    ASSERT_EQ (shown.getBounds(), juce::Rectangle<int> (6, 4));
    EXPECT_EQ (shown.getPixelAt (3, 2), juce::Colours::orange); // the first frame

    const auto png = encodedimages::pngWithTextAfterData (encodedimages::png (encodedimages::quarters (8, 8)), "after the rows");
    EXPECT_EQ (ImageDecoder::decode (png.getData(), png.getSize(), 4096).getBounds(), juce::Rectangle<int> (8, 8));

    // Cut inside the later frames, it is damaged all the same.
    const auto cutGif = encodedimages::cut (gif, gif.getSize() - 8);
    EXPECT_FALSE (ImageDecoder::decode (cutGif.getData(), cutGif.getSize(), 4096).isValid());
}

TEST (ImageDecoder, ALargePictureIsKeptScaledDownWithItsColoursAveraged)
{
    const auto picture = encodedimages::quarters (1200, 600);
    for (const auto& c : everyForm (picture))
    {
        const auto image = ImageDecoder::decode (c.data.getData(), c.data.getSize(), 300);
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (300, 150)) << c.name;
        auto scaled = c;
        scaled.alpha = false; // one transparent column in four is averaged away
        expectQuarters (image, scaled);
    }

    // Fine detail averages to its mean: one-pixel black and white stripes give mid grey.
    juce::Image stripes (juce::Image::ARGB, 400, 40, true);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; ++x)
            stripes.setPixelAt (x, y, x % 2 == 0 ? juce::Colours::black : juce::Colours::white);
    const auto data = encodedimages::png (stripes, PngForm::rgb8);
    const auto grey = ImageDecoder::decode (data.getData(), data.getSize(), 100);
    ASSERT_EQ (grey.getBounds(), juce::Rectangle<int> (100, 10));
    EXPECT_NEAR (grey.getPixelAt (50, 5).getRed(), 128, 1);
}

TEST (ImageDecoder, DamagedAndOversizedFilesGiveNoImage)
{
    FileFolder files;
    const auto& folder = files.folder;
    const auto picture = encodedimages::quarters (64, 64, 64); // noise all over: every byte matters

    struct Bad
    {
        juce::String name;
        juce::MemoryBlock data;
        int claimedWidth = 0, claimedHeight = 0; // what the header says, when it says anything
    };
    std::vector<Bad> cases;
    // Damaged files whose headers are good: cut anywhere, or with image data found corrupt.
    for (const auto& damaged : encodedimages::damagedForms (picture))
        cases.push_back ({ damaged.name, damaged.data, 64, 64 });

    const Bad oversizedAndOthers[] {
        { "huge.png", encodedimages::pngClaiming (46341, 46341), 46341, 46341 },
        { "wide.png", encodedimages::pngClaiming (ImageDecoder::maxSide + 1, 1), ImageDecoder::maxSide + 1, 1 },
        { "huge.jpg", encodedimages::jpegClaiming (46341, 46341), 46341, 46341 },
        { "huge.gif", encodedimages::gifClaiming (65535, 65535), 65535, 65535 },
        { "text.png", juce::MemoryBlock ("not an image at all", 19) },
        { "empty.png", juce::MemoryBlock() },
    };
    cases.insert (cases.end(), std::begin (oversizedAndOthers), std::end (oversizedAndOthers));

    for (const auto& bad : cases)
    {
        const auto file = encodedimages::write (folder, bad.name, bad.data);
        const auto header = ImageDecoder::readFileHeader (file);
        EXPECT_EQ (header.width, bad.claimedWidth) << bad.name;
        EXPECT_EQ (header.height, bad.claimedHeight) << bad.name;
        EXPECT_FALSE (ImageDecoder::decodeFile (file, 4096).isValid()) << bad.name;
    }

    // Not regular files: neither opened nor waited on.
    const auto fifo = folder.getChildFile ("pipe.png");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto directory = folder.getChildFile ("folder.png");
    ASSERT_TRUE (directory.createDirectory());
    for (const auto& special : { fifo, directory, folder.getChildFile ("missing.png") })
    {
        EXPECT_EQ (ImageDecoder::readFileHeader (special).format, ImageDecoder::Format::unknown) << special.getFileName();
        EXPECT_FALSE (ImageDecoder::decodeFile (special, 4096).isValid()) << special.getFileName();
    }
}

TEST (ImageDecoder, EveryCutOfEveryFormGivesNoImage)
{
    // Decoders must stop at the end of the data wherever it falls, and nothing reads past it
    // (the address sanitizer watches). A cut file is damaged in every format alike, also when
    // only its end marker is gone.
    const auto picture = encodedimages::quarters (24, 16, 16);
    for (const auto& c : everyForm (picture))
        for (size_t length = 1; length < c.data.getSize(); length += (length + 3 < c.data.getSize() ? 3 : 1))
        {
            juce::HeapBlock<char> exact (length); // no slack after the data for a reader to hit
            std::memcpy (exact.get(), c.data.getData(), length);
            EXPECT_FALSE (ImageDecoder::decode (exact.get(), length, 4096).isValid()) << c.name << " cut at " << length;
        }
}

TEST (ImageDecoder, StopsWhenAsked)
{
    const auto picture = encodedimages::quarters (256, 256);
    for (const auto& c : everyForm (picture))
    {
        int asked = 0;
        const auto image = ImageDecoder::decode (c.data.getData(), c.data.getSize(), 4096, [&asked] { return ++asked > 2; });
        EXPECT_FALSE (image.isValid()) << c.name;
        EXPECT_GT (asked, 2) << c.name;
    }
}
