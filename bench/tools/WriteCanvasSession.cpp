// Writes a session folder for the window benchmark: n objects (wave loopers, step sequencers
// and grain clouds in equal shares) spread over the room, each playing one of three short files
// kept in the folder, a quarter of them with gravity rings. Positions and colours come from a
// fixed seed, so every run of the benchmark shows the same picture.
//
//   TolvoCanvasSession <folder.quendo> [objects]

#include "BenchSample.h"

#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ProjectSerializer.h"
#include "model/SessionManager.h"
#include "model/SpaceObject.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <folder.quendo> [objects]\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const int numObjects = juce::jlimit (0, 1024, argc > 2 ? std::atoi (argv[2]) : 32);

    const auto audio = folder.getChildFile (SessionManager::audioFolderName);
    if (! audio.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", audio.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::StringArray files;
    for (int variant = 0; variant < 3; ++variant)
    {
        const auto written = benchdata::writeSampleFile (2, 2, variant);
        const auto name = "tone" + juce::String (variant) + ".wav";
        if (! written.moveFileTo (audio.getChildFile (name)))
            return 1;
        files.add (SessionManager::audioFolderName + "/" + name); // relative: the folder can move
    }

    juce::UndoManager undo;
    Composition composition (undo);
    auto objects = composition.getActiveSpaceState().getChildWithName (IDs::objects);
    const SpaceObjectType kinds[] { SpaceObjectType::WaveLooper, SpaceObjectType::StepSequencer, SpaceObjectType::GrainCloud };
    juce::Random random (7);

    for (int i = 0; i < numObjects; ++i)
    {
        auto node = SpaceObject::createDefault ("Object " + juce::String (i + 1), kinds[i % 3]);
        node.setProperty (IDs::posX, 0.05 + 0.9 * random.nextDouble(), nullptr);
        node.setProperty (IDs::posY, 0.05 + 0.9 * random.nextDouble(), nullptr);
        node.setProperty (IDs::posZ, 0.2 + 0.7 * random.nextDouble(), nullptr);
        node.setProperty (IDs::colour, juce::Colour::fromHSV (random.nextFloat(), 0.75f, 0.9f, 1.0f).toString(), nullptr);
        node.setProperty (IDs::gain, 0.1, nullptr);
        node.setProperty (IDs::audioFile, files[i % files.size()], nullptr);
        if (i % 4 == 0)
            node.setProperty (IDs::gravity, 0.5, nullptr);
        objects.appendChild (node, nullptr);
    }

    if (! ProjectSerializer::saveToFile (composition, folder.getChildFile (SessionManager::sessionFileName)))
    {
        std::fprintf (stderr, "cannot write the session into %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
