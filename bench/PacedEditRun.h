#pragma once

#include <juce_core/juce_core.h>

/** The reference scene played on a thread of its own, paced like a device with two periods (two
    blocks asked for back to back, then a sleep of two periods), while the calling thread, as the
    message thread, edits the document. Counts the blocks in which the transport did not advance:
    blocks the render gave up on. */
namespace pacedrun
{
enum class Edits
{
    /** What a dragged slider does: one looper's gain, speed (`playbackRate`), its distortion's
        drive and its position, one write each per round. */
    values,
    /** Changes of the graph: per round an effect slot, an LFO and an object are added and
        removed again. */
    structure
};

struct Result
{
    int blocks = 0;       // blocks asked for
    int dropped = 0;      // of those, blocks in which the transport did not advance
    int edits = 0;        // rounds of edits
    double seconds = 0.0; // wall-clock length of the run
    double worstRenderMs = 0.0;
};

/** editsPerSecond: rounds per second; 0 edits as fast as they come. */
Result run (int numObjects, double seconds, double editsPerSecond, Edits edits = Edits::values);
} // namespace pacedrun
