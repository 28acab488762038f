#pragma once

// A small offline studio for the audio engine: a composition, the engine, an offline device and
// generated audio files. Tests build their scene from document nodes, as the views do.

#include "audio/AudioEngine.h"
#include "model/IDs.h"
#include "model/Space.h"
#include "support/OfflineRender.h"
#include "support/TestAudioFiles.h"

#include <cmath>

namespace enginetest
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** The master limiter's fixed make-up gain, which every signal below its threshold carries to
    the device: (1 - 1/4) * 10 dB / 4 of the first stage plus the 1 dB of the threshold. */
inline const float kLimiterGain = (float) (std::pow (10.0, 7.5 / 40.0) * std::pow (10.0, 1.0 / 20.0));

struct EngineScene
{
    explicit EngineScene (double rate = kRate, int block = kBlock, PluginManager* plugins = nullptr)
        : engine (composition, plugins), device (engine, rate, block)
    {
    }

    ~EngineScene()
    {
        if (device.isStarted())
            device.stop();
        engine.observeSpace ({});
        engine.removeAllObjects();
    }

    juce::ValueTree space (int index = 0) { return composition.getSpaceState (index); }
    juce::ValueTree objects (int index = 0) { return space (index).getChildWithName (IDs::objects); }

    juce::ValueTree addSpace()
    {
        composition.addSpace (Space::createDefault ("Space", juce::Colours::grey), -1);
        return space (composition.getNumSpaces() - 1);
    }

    /** A new object node at a place, with a file, added to a space's objects. */
    juce::ValueTree addObject (SpaceObjectType type, float x, float y, float z, const juce::File& file = {},
                               int spaceIndex = 0)
    {
        auto node = makeObject (type, x, y, z, file);
        objects (spaceIndex).appendChild (node, nullptr);
        return node;
    }

    static juce::ValueTree makeObject (SpaceObjectType type, float x, float y, float z, const juce::File& file = {})
    {
        auto node = SpaceObject::createDefault ("Object", type);
        node.setProperty (IDs::posX, x, nullptr);
        node.setProperty (IDs::posY, y, nullptr);
        node.setProperty (IDs::posZ, z, nullptr);
        if (file != juce::File())
            node.setProperty (IDs::audioFile, file.getFullPathName(), nullptr);
        return node;
    }

    /** A path object with its points (index, x, y, z) in the given child order. */
    juce::ValueTree addPath (std::initializer_list<std::array<float, 4>> points, int spaceIndex = 0)
    {
        auto node = SpaceObject::createDefault ("Path", SpaceObjectType::Path);
        for (const auto& p : points)
            node.appendChild (makePathPoint (p), nullptr);
        objects (spaceIndex).appendChild (node, nullptr);
        return node;
    }

    /** A "pathPoint" node from (index, x, y, z). */
    static juce::ValueTree makePathPoint (const std::array<float, 4>& p)
    {
        juce::ValueTree point (IDs::pathPoint);
        point.setProperty (IDs::pathPointIndex, (int) p[0], nullptr)
            .setProperty (IDs::posX, p[1], nullptr)
            .setProperty (IDs::posY, p[2], nullptr)
            .setProperty (IDs::posZ, p[3], nullptr);
        return point;
    }

    /** A DC file: every sample of every channel holds `value`. */
    juce::File dcFile (float value = 0.2f, int channels = 1, double seconds = 1.0, const juce::String& name = "dc")
    {
        return files.write (name + juce::String (++fileCount), "wav",
                            TestAudioFiles::constant (channels, (int) (seconds * kRate), value));
    }

    /** Frame i holds i / frames: the output shows the read position. */
    juce::File rampFile (int frames = 48000)
    {
        return files.write ("ramp" + juce::String (++fileCount), "wav",
                            TestAudioFiles::make (1, frames, [frames] (int, int i) { return (float) i / (float) frames; }));
    }

    static juce::String uuidOf (const juce::ValueTree& node) { return node[IDs::uuid].toString(); }

    /** Observes the first space, starts the device and the transport, and lets every ramp
        (pan, filter, level, gain) settle. */
    void startPlaying (int settleBlocks = 20)
    {
        engine.observeSpace (space());
        device.start();
        engine.getTransport().play();
        if (settleBlocks > 0)
            device.render (settleBlocks);
    }

    juce::UndoManager undo;
    Composition composition { undo };
    TestAudioFiles files;
    AudioEngine engine;
    OfflineRender device;
    int fileCount = 0;
};

inline float peakOf (const juce::AudioBuffer<float>& b, int channel, int start = 0, int length = -1)
{
    return b.getMagnitude (channel, start, length < 0 ? b.getNumSamples() - start : length);
}
} // namespace enginetest
