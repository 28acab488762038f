#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small arithmetic every inspector row shares. Rows are 28 px high; a caption takes at
    most 70 px at the left and its control the rest. Negative sizes are taken as 0. */
namespace InspectorLayout
{
constexpr int rowHeight = 28;

inline int captionWidth (int width) { return juce::jmax (0, juce::jmin (width, 70)); }

/** A caption's text keeps the labels' left inset but none at the right, where its control
    follows: "Loop Start:" and "Grain Size:" then fit 70 px without being squeezed. */
inline const juce::BorderSize<int> captionBorder { 1, 5, 1, 0 };

inline void place (juce::Component& c, int x, int y, int w, int h)
{
    c.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
}

inline void placeRow (juce::Component& c, int y, int width) { place (c, 0, y, width, rowHeight); }

inline void placeCaptionRow (juce::Component& caption, juce::Component& control, int y, int width)
{
    const auto l = captionWidth (width);
    place (caption, 0, y, l, rowHeight);
    place (control, l, y, width - l, rowHeight);
}

/** Two controls side by side, split at half the width. */
inline void placeHalves (juce::Component& left, juce::Component& right, int y, int width)
{
    const auto h = juce::jmax (0, juce::jmin (width / 2, width));
    place (left, 0, y, h, rowHeight);
    place (right, h, y, width - h, rowHeight);
}
/** Caption rows one under another, 30 px apart from 28 px below a section top; returns the
    section's height (the last row's bottom). */
template <typename... Rows>
int stackRows (int top, int width, Rows&... rows)
{
    auto offset = 28;
    ((rows.place (top + offset, width), offset += 30), ...);
    return offset;
}
} // namespace InspectorLayout
