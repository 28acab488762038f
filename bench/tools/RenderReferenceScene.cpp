// Renders the reference scene and writes what it produced, or compares it with an earlier
// render: the output samples and every object's spectrum bands after every block.
//
//   TolvoRenderScene [--mono] <objects> <seconds> <out.f32> [<reference.f32>]
//
// --mono: the objects play a mono file instead of the stereo one.
// The file holds, per block, the two output channels (blockSize floats each) and then the
// bands of every object. With a reference, prints the largest absolute difference of each.

#include "ReferenceScene.h"

#include <cstdio>
#include <cstring>
#include <vector>

int main (int argc, char** argv)
{
    const bool monoFile = argc > 1 && std::strcmp (argv[1], "--mono") == 0;
    if (monoFile)
    {
        --argc;
        ++argv;
    }

    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s [--mono] <objects> <seconds> <out.f32> [<reference.f32>]\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const int numObjects = juce::jlimit (1, 1024, std::atoi (argv[1]));
    const double seconds = juce::jlimit (0.1, 600.0, std::atof (argv[2]));
    const int blocks = (int) std::ceil (seconds * ReferenceScene::sampleRate / ReferenceScene::blockSize);

    std::vector<float> rendered;
    {
        ReferenceScene scene (numObjects, monoFile ? 1 : 2);
        juce::AudioBuffer<float> output (2, ReferenceScene::blockSize);
        std::vector<float> bands (SpectrumAnalyser::numBands);

        for (int b = 0; b < blocks; ++b)
        {
            scene.renderBlock (output);
            for (int c = 0; c < 2; ++c)
                rendered.insert (rendered.end(), output.getReadPointer (c), output.getReadPointer (c) + ReferenceScene::blockSize);

            for (const auto& uuid : scene.getObjectUuids())
            {
                std::fill (bands.begin(), bands.end(), 0.0f);
                scene.getEngine().getSpectrumData (uuid, bands.data());
                rendered.insert (rendered.end(), bands.begin(), bands.end());
            }
        }
    }

    juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    out.replaceWithData (rendered.data(), rendered.size() * sizeof (float));

    if (argc < 5)
        return 0;

    juce::MemoryBlock reference;
    if (! juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]).loadFileAsData (reference)
        || reference.getSize() != rendered.size() * sizeof (float))
    {
        std::fprintf (stderr, "the reference is missing or of another scene\n");
        return 1;
    }

    const auto* ref = static_cast<const float*> (reference.getData());
    const size_t perBlock = 2 * ReferenceScene::blockSize + (size_t) numObjects * SpectrumAnalyser::numBands;
    double audioDiff = 0.0, bandDiff = 0.0, peak = 0.0;

    for (size_t i = 0; i < rendered.size(); ++i)
    {
        const double d = std::abs ((double) rendered[i] - (double) ref[i]);
        if (i % perBlock < 2 * ReferenceScene::blockSize)
        {
            audioDiff = std::max (audioDiff, d);
            peak = std::max (peak, (double) std::abs (ref[i]));
        }
        else
        {
            bandDiff = std::max (bandDiff, d);
        }
    }

    std::printf ("%d objects%s, %.1f s: output peak %.6f, max abs difference %.3g (%.1f dBFS); spectrum bands max abs difference %.3g\n",
                 numObjects, monoFile ? " (mono file)" : "", seconds, peak, audioDiff, juce::Decibels::gainToDecibels (audioDiff, -400.0), bandDiff);
    return 0;
}
