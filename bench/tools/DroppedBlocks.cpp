// Plays the reference scene on a thread paced like a two-period device while this thread edits
// the document, and prints how many blocks the render gave up.
//
//   TolvoDroppedBlocks [--structure] [<objects> [<seconds> [<edits per second> | storm]]]
//
// By default one object's gain, speed, drive and position are written; --structure adds and
// removes an effect slot, an LFO and an object instead. Defaults: 64 objects, 30 s, 60 rounds a
// second. "storm" edits as fast as the edits come.

#include "PacedEditRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const bool structure = argc > 1 && std::strcmp (argv[1], "--structure") == 0;
    if (structure)
    {
        --argc;
        ++argv;
    }

    const int objects = argc > 1 ? juce::jlimit (1, 1024, std::atoi (argv[1])) : 64;
    const double seconds = argc > 2 ? juce::jlimit (0.1, 3600.0, std::atof (argv[2])) : 30.0;
    const bool storm = argc > 3 && std::strcmp (argv[3], "storm") == 0;
    const double rate = storm ? 0.0 : (argc > 3 ? juce::jmax (0.1, std::atof (argv[3])) : 60.0);

    const auto r = pacedrun::run (objects, seconds, rate, structure ? pacedrun::Edits::structure : pacedrun::Edits::values);
    std::printf ("%d objects, %.1f s, %s %s: %d edit rounds (%.0f a second), %d blocks, %d dropped (%.3f%%), "
                 "slowest block %.2f ms\n",
                 objects, r.seconds, structure ? "structure," : "values,", storm ? "as fast as they come" : "paced",
                 r.edits, r.edits / r.seconds,
                 r.blocks, r.dropped, r.blocks > 0 ? 100.0 * r.dropped / r.blocks : 0.0, r.worstRenderMs);
    return 0;
}
