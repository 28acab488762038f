/*
 * Builds a repeatable scene in a value tree, hands it to an engine and renders it block by block
 * on request. The constructor fills the tree before the engine observes it, seeds the grain
 * clouds, then prepares the device and starts the transport. The destructor undoes this in reverse
 * and deletes the temporary sample.
 */
#include "ReferenceScene.h"

#include "BenchSample.h"
#include "model/IDs.h"

namespace
{
juce::ValueTree makeEffect (const juce::String& uuid, int type)
{
    juce::ValueTree effect (IDs::effect);
    effect.setProperty (IDs::fxSlotUuid, uuid, nullptr).setProperty (IDs::effectType, type, nullptr);
    return effect;
}

void buildScene (juce::ValueTree objects, int numObjects, const juce::File& sample)
{
    const SpaceObjectType kinds[] { SpaceObjectType::WaveLooper, SpaceObjectType::StepSequencer, SpaceObjectType::GrainCloud };
    // Separate generators keep the uuid draws from shifting the sequence of positions.
    juce::Random random (42), uuidRandom (43);

    for (int i = 0; i < numObjects; ++i)
    {
        auto node = SpaceObject::createDefault ("Object " + juce::String (i), kinds[i % 3]);

        // The render visits objects in uuid order, and gravity sees the objects already moved in
        // the same block: fixed uuids keep two renders of the scene alike.
        juce::uint8 uuidBytes[16];
        for (auto& byte : uuidBytes)
            byte = (juce::uint8) uuidRandom.nextInt (256);
        node.setProperty (IDs::uuid, juce::Uuid (uuidBytes).toString(), nullptr);
        node.setProperty (IDs::posX, random.nextFloat(), nullptr);
        node.setProperty (IDs::posY, random.nextFloat(), nullptr);
        node.setProperty (IDs::posZ, random.nextFloat(), nullptr);
        node.setProperty (IDs::gain, 0.2, nullptr);
        node.setProperty (IDs::audioFile, sample.getFullPathName(), nullptr);

        // Loopers fall on multiples of 3 and gravity on multiples of 4, so some objects have both:
        // of 16 objects, 0 and 12 do.
        if (i % 3 == 0)
        {
            SpaceObject object (node);
            object.addLFO (IDs::posX, nullptr);
            object.addLFO (IDs::gain, nullptr);
        }

        if (i % 4 == 0)
        {
            node.setProperty (IDs::gravity, 0.5, nullptr);
            node.setProperty (IDs::gravRecvPosX, 1, nullptr);
            node.setProperty (IDs::gravRecvGain, 1, nullptr);
        }

        // The order matters to the paced edit run, which finds the distortion as the effect after
        // the first.
        juce::ValueTree fx (IDs::fxChain);
        fx.appendChild (makeEffect ("delay" + juce::String (i), 0), nullptr);
        fx.appendChild (makeEffect ("drive" + juce::String (i), 3), nullptr);
        node.appendChild (fx, nullptr);
        objects.appendChild (node, nullptr);
    }
}
} // namespace

ReferenceScene::ReferenceScene (int numObjects, int sampleChannels) : sample (benchdata::writeSampleFile (sampleChannels))
{
    composition.setOutputMode (1);
    auto objects = composition.getActiveSpaceState().getChildWithName (IDs::objects);
    buildScene (objects, numObjects, sample);

    engine = std::make_unique<AudioEngine> (composition);
    engine->observeSpace (composition.getActiveSpaceState());

    // Chains are looked up after observeSpace has given the engine its objects, and seeded before
    // the first block. The seed follows the child index, so objects 2 and 5 get 1002 and 1005.
    for (int i = 0; i < objects.getNumChildren(); ++i)
    {
        const auto uuid = objects.getChild (i).getProperty (IDs::uuid).toString();
        uuids.add (uuid);
        if (auto* chain = engine->getChain (uuid); chain != nullptr && chain->grainCloud != nullptr)
            chain->grainCloud->setRandomSeed (1000 + i);
    }

    engine->audioDeviceAboutToStart (&device);
    engine->getTransport().play();
}

ReferenceScene::~ReferenceScene()
{
    engine->getTransport().stop();
    engine->audioDeviceStopped();
    engine->observeSpace ({});
    // Destroyed explicitly because the device is declared after the engine and would otherwise go
    // first. The sample file is deleted once the engine is gone.
    engine.reset();
    sample.deleteFile();
}

void ReferenceScene::renderBlock (juce::AudioBuffer<float>& output)
{
    juce::AudioIODeviceCallbackContext context;
    engine->audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), output.getNumChannels(),
                                              blockSize, context);
}
