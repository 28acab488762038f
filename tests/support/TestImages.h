#pragma once

#include <juce_graphics/juce_graphics.h>

/** Images for tests that paint into them and look at their pixels. */
namespace testimages
{
/** An opaque black image, so every drawn alpha shows as a darker colour. */
inline juce::Image blackImage (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (juce::Colour (0xff000000));
    return image;
}

/** Writes the image as a PNG into the folder named by TOLVO_SCREENSHOTS, when that is set, for a
    person to look at. */
inline void saveScreenshot (const juce::Image& image, const juce::String& name)
{
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVO_SCREENSHOTS", {}); dir.isNotEmpty())
    {
        juce::File target (juce::File (dir).getChildFile (name));
        target.deleteFile();
        juce::FileOutputStream out (target);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}
} // namespace testimages
