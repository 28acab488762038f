#include "ui/canvas/CanvasFrame.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
 #define TOLVO_BLEND_AVX2 1
#endif

namespace
{
/** One channel of a premultiplied source over a destination that keeps keep / 256 of itself:
    JUCE's blend, clamp included. */
inline juce::uint8 blendChannel (juce::uint32 src, juce::uint32 dest, juce::uint32 keep) noexcept
{
    return (juce::uint8) juce::jmin (255u, src + ((dest * keep) >> 8));
}

/** RGB pixels four bytes apart: the layout JUCE also uses for 24-bit X11 surfaces, which its
    software renderer draws into like any RGB image. */
class FramePixelData final : public juce::ImagePixelData
{
public:
    FramePixelData (int w, int h)
        : ImagePixelData (juce::Image::RGB, w, h), lineStride (4 * w)
    {
        pixels.allocate ((size_t) lineStride * (size_t) h, true);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) x * 4 + (size_t) y * (size_t) lineStride;
        bitmap.data = pixels + offset;
        bitmap.size = (size_t) height * (size_t) lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = 4;

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    Ptr clone() override
    {
        auto* copy = new FramePixelData (width, height);
        std::memcpy (copy->pixels, pixels, (size_t) lineStride * (size_t) height);
        return *copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    juce::uint8* getData() noexcept { return pixels; }
    int getLineStride() const noexcept { return lineStride; }

private:
    juce::HeapBlock<juce::uint8> pixels;
    const int lineStride;
};
} // namespace

void CanvasFrame::setSize (int width, int height)
{
    width = juce::jmax (1, width);
    height = juce::jmax (1, height);
    if (image.isValid() && image.getWidth() == width && image.getHeight() == height)
        return;

    auto* pixelData = new FramePixelData (width, height);
    image = juce::Image (juce::ImagePixelData::Ptr (pixelData));
    data = pixelData->getData();
    lineStride = pixelData->getLineStride();
    origin = {};
    bounds = image.getBounds();

    // The unused fourth byte is an opaque alpha, so the pixels can be copied into an ARGB surface
    // as they are: JUCE draws only the first three into an RGB image.
    const juce::uint32 black = 0xff000000u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy (getPixels (x, y), &black, 4);
}

void CanvasFrame::attach (const juce::Image& target, juce::Point<int> originInTarget)
{
    jassert (target.getFormat() == juce::Image::ARGB || target.getFormat() == juce::Image::RGB);
    const juce::Image::BitmapData pixels (target, juce::Image::BitmapData::readWrite);
    jassert (pixels.pixelStride == 4);
    attached = target;
    data = pixels.data;
    lineStride = pixels.lineStride;
    origin = originInTarget;
    bounds = target.getBounds() - originInTarget;
}

void CanvasFrame::detach()
{
    attached = {};
    data = image.isValid() ? static_cast<FramePixelData*> (image.getPixelData())->getData() : nullptr;
    origin = {};
    bounds = image.getBounds();
    if (image.isValid())
        lineStride = static_cast<FramePixelData*> (image.getPixelData())->getLineStride();
}

void CanvasFrame::copyFrom (const CanvasFrame& other, juce::Rectangle<int> area) noexcept
{
    jassert (getBounds().contains (area) && other.getBounds().contains (area));
    for (int y = area.getY(); y < area.getBottom(); ++y)
        std::memcpy (getPixels (area.getX(), y), other.getPixels (area.getX(), y), 4 * (size_t) area.getWidth());
}

#if TOLVO_BLEND_AVX2
namespace
{
/** The blend below eight pixels per step, on processors that have AVX2; returns the pixels done. */
__attribute__ ((target ("avx2"))) int blendEightAtATime (juce::uint8* dest, const juce::uint8* s, int n) noexcept
{
    const auto zero = _mm256_setzero_si256();
    const auto k256 = _mm256_set1_epi16 (256);
    int done = 0;
    for (; n - done >= 8; done += 8, s += 32, dest += 32)
    {
        // Unpacking and packing work within each 128-bit half, so the pixels come back in order.
        const auto sp = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (s));
        const auto dp = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (dest));
        const auto sLo = _mm256_unpacklo_epi8 (sp, zero), sHi = _mm256_unpackhi_epi8 (sp, zero);
        const auto aLo = _mm256_sub_epi16 (k256, _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (sLo, 0xff), 0xff));
        const auto aHi = _mm256_sub_epi16 (k256, _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (sHi, 0xff), 0xff));
        const auto dLo = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (dp, zero), aLo), 8);
        const auto dHi = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (dp, zero), aHi), 8);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dest), _mm256_adds_epu8 (sp, _mm256_packus_epi16 (dLo, dHi)));
    }
    return done;
}

__attribute__ ((target ("avx2"))) int blendColourEightAtATime (juce::uint8* dest, juce::uint32 colour, int n) noexcept
{
    const auto zero = _mm256_setzero_si256();
    const auto sp = _mm256_set1_epi32 ((int) colour);
    const auto keep = _mm256_set1_epi16 ((short) (256 - (colour >> 24)));
    int done = 0;
    for (; n - done >= 8; done += 8, dest += 32)
    {
        const auto dp = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (dest));
        const auto dLo = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (dp, zero), keep), 8);
        const auto dHi = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (dp, zero), keep), 8);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dest), _mm256_adds_epu8 (sp, _mm256_packus_epi16 (dLo, dHi)));
    }
    return done;
}

const bool hasAvx2 = __builtin_cpu_supports ("avx2");
} // namespace
#endif

void CanvasFrame::blendPixels (juce::uint8* dest, const juce::PixelARGB* src, int n) noexcept
{
    const auto* s = reinterpret_cast<const juce::uint8*> (src);
#if TOLVO_BLEND_AVX2
    if (hasAvx2 && n >= 8)
    {
        const int done = blendEightAtATime (dest, s, n);
        n -= done;
        s += 4 * done;
        dest += 4 * done;
    }
#endif
#if defined(__SSE2__)
    // Four pixels per step in 16-bit lanes: d * (256 - a) fits (at most 255 * 256), the shift
    // leaves at most 255, and the saturating add is JUCE's clamp.
    const auto zero = _mm_setzero_si128();
    const auto k256 = _mm_set1_epi16 (256);
    for (; n >= 4; n -= 4, s += 16, dest += 16)
    {
        const auto sp = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s));
        const auto dp = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest));
        const auto sLo = _mm_unpacklo_epi8 (sp, zero), sHi = _mm_unpackhi_epi8 (sp, zero);
        const auto aLo = _mm_sub_epi16 (k256, _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (sLo, 0xff), 0xff));
        const auto aHi = _mm_sub_epi16 (k256, _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (sHi, 0xff), 0xff));
        const auto dLo = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (dp, zero), aLo), 8);
        const auto dHi = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (dp, zero), aHi), 8);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest), _mm_adds_epu8 (sp, _mm_packus_epi16 (dLo, dHi)));
    }
#endif
    for (; n > 0; --n, s += 4, dest += 4)
    {
        const auto keep = 256u - s[3];
        for (int c = 0; c < 3; ++c)
            dest[c] = blendChannel (s[c], dest[c], keep);
    }
}

void CanvasFrame::fillRing (juce::Rectangle<int> clip, float cx, float cy, float inner, float outer, juce::Colour colour) noexcept
{
    // Positions from bad data can lie anywhere: beyond a million pixels nothing can reach the
    // frame, and the sums below stay well within int.
    constexpr float farthest = 1.0e6f;
    if (! (std::abs (cx) < farthest) || ! (std::abs (cy) < farthest) || ! (outer > 0.0f) || ! (outer < farthest)
        || ! (inner < outer) || colour.isTransparent())
        return;

    const auto reach = outer + 1.0f;
    clip = clip.getIntersection (getBounds())
               .getIntersection (juce::Rectangle<float> (cx - reach, cy - reach, 2.0f * reach, 2.0f * reach)
                                     .getSmallestIntegerContainer());
    if (clip.isEmpty())
        return;

    const auto premultiplied = colour.getPixelARGB();
    const juce::uint32 channels[4] { premultiplied.getBlue(), premultiplied.getGreen(), premultiplied.getRed(), premultiplied.getAlpha() };
    const float outerEdge = outer + 0.5f, outerFull = outer - 0.5f;
    const float innerFull = inner + 0.5f, hole = inner - 0.5f;

    // Near a circle of radius r, a distance d is (d² + r²) / 2r within (d - r)² / 2r, under a
    // hundredth of a pixel for the pixels of a thin ring of radius 100: no root per pixel there.
    const float middle = 0.5f * (inner + outer);
    const bool thinAndLarge = outer - inner < 6.0f && middle > 40.0f;
    const float middle2 = middle * middle, halfOverMiddle = 0.5f / juce::jmax (middle, 1.0f);

    const auto blendEdge = [&] (juce::uint8* p, float dx, float dy2) {
        const float d2 = dx * dx + dy2;
        const float distance = thinAndLarge ? (d2 + middle2) * halfOverMiddle : std::sqrt (d2);
        const float share = juce::jlimit (0.0f, 1.0f, outerEdge - distance) - juce::jlimit (0.0f, 1.0f, innerFull - distance);
        const auto cover = (juce::uint32) (share * 256.0f);
        if (cover == 0)
            return;
        const auto alpha = (channels[3] * cover) >> 8;
        for (int c = 0; c < 3; ++c)
            p[c] = blendChannel ((channels[c] * cover) >> 8, p[c], 256u - alpha);
    };

    // Per row: the span any pixel of which the ring reaches, the spans it covers whole (blended
    // in one colour), and the hole it leaves; edge pixels in between take their share.
    const auto chord = [] (float radius, float dy2) { return radius > 0.0f && dy2 < radius * radius ? std::sqrt (radius * radius - dy2) : -1.0f; };
    for (int y = clip.getY(); y < clip.getBottom(); ++y)
    {
        const float dy = (float) y + 0.5f - cy, dy2 = dy * dy;
        const float reachHalf = chord (outerEdge, dy2);
        if (reachHalf < 0.0f)
            continue;

        // The rows a ring crosses lie far apart in memory: both ends of one a few rows on are
        // fetched while this one is blended.
        if (const int ahead = y + 4; ahead < clip.getBottom())
        {
            const float aheadDy = (float) ahead + 0.5f - cy, aheadHalf = chord (outerEdge, aheadDy * aheadDy);
            if (aheadHalf >= 0.0f)
            {
                __builtin_prefetch (getPixels (juce::jlimit (clip.getX(), clip.getRight() - 1, (int) (cx - aheadHalf)), ahead), 1);
                __builtin_prefetch (getPixels (juce::jlimit (clip.getX(), clip.getRight() - 1, (int) (cx + aheadHalf)), ahead), 1);
            }
        }

        // Pixel x counts as inside a circle of half chord h when its centre x + 0.5 lies within
        // cx ± h: [first, last) below.
        const auto inside = [cx] (float h, int& first, int& last) {
            first = (int) std::ceil (cx - h - 0.5f);
            last = (int) std::floor (cx + h - 0.5f) + 1;
        };
        int start, end;
        inside (reachHalf, start, end);
        start = juce::jmax (start - 1, clip.getX());
        end = juce::jmin (end + 1, clip.getRight());

        // Whole cover: within the outer full circle and outside the inner full one.
        int fullStart = 0, fullEnd = 0, innerStart = 0, innerEnd = 0;
        if (const float h = chord (outerFull, dy2); h >= 0.0f)
        {
            inside (h, fullStart, fullEnd);
            ++fullStart; // a pixel of margin on each side for the rounding of the chord
            --fullEnd;
        }
        if (const float h = chord (innerFull, dy2); h >= 0.0f)
        {
            inside (h, innerStart, innerEnd);
            --innerStart;
            ++innerEnd;
        }
        int holeStart = 0, holeEnd = 0;
        if (const float h = chord (hole, dy2); h >= 0.0f)
        {
            inside (h, holeStart, holeEnd);
            ++holeStart;
            --holeEnd;
        }

        auto* row = getPixels (start, y) - 4 * start; // indexed by x below, from start on
        for (int x = start; x < end;)
        {
            if (x >= holeStart && x < holeEnd)
            {
                x = holeEnd;
                continue;
            }
            const bool whole = x >= fullStart && x < fullEnd && ! (x >= innerStart && x < innerEnd);
            if (whole)
            {
                int stop = juce::jmin (fullEnd, end);
                if (x < innerStart)
                    stop = juce::jmin (stop, innerStart);
                blendColour (row + 4 * x, premultiplied, stop - x);
                x = stop;
                continue;
            }
            blendEdge (row + 4 * x, (float) x + 0.5f - cx, dy2);
            ++x;
        }
    }
}

void CanvasFrame::blendColour (juce::uint8* dest, juce::PixelARGB colour, int n) noexcept
{
    const auto argb = colour.getNativeARGB();
#if TOLVO_BLEND_AVX2
    if (hasAvx2 && n >= 8)
    {
        const int done = blendColourEightAtATime (dest, argb, n);
        n -= done;
        dest += 4 * done;
    }
#endif
    const juce::uint32 keep = 256u - (argb >> 24);
    const juce::uint32 channels[3] { argb & 0xffu, (argb >> 8) & 0xffu, (argb >> 16) & 0xffu };
    for (; n > 0; --n, dest += 4)
        for (int c = 0; c < 3; ++c)
            dest[c] = blendChannel (channels[c], dest[c], keep);
}

void CanvasFrame::fillColour (juce::uint8* dest, juce::PixelARGB colour, int n) noexcept
{
    const auto argb = colour.getNativeARGB();
    for (int i = 0; i < n; ++i)
        std::memcpy (dest + 4 * i, &argb, 4);
}

void CanvasFrame::copyPixels (juce::uint8* dest, const juce::PixelARGB* src, int n) noexcept
{
    std::memcpy (dest, src, 4 * (size_t) n);
}
