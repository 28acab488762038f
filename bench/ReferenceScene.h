#pragma once

#include "BenchSample.h"

#include "audio/AudioEngine.h"
#include "model/IDs.h"
#include "support/OfflineAudioDevice.h"

#include <memory>

/** The engine's reference load: n objects (loopers, sequencers and grain clouds in equal shares),
    each with a delay and a distortion, LFOs on a third of them, gravity on a quarter, binaural
    output, 48 kHz and 512-sample blocks, playing. Every grain cloud draws from a fixed seed, so
    two renders of the same scene give the same samples. The objects play a stereo file, or a
    mono one for the case where both channels of a looper or sequencer are alike. */
class ReferenceScene
{
public:
    static constexpr double sampleRate = benchdata::kRate;
    static constexpr int blockSize = benchdata::kBlock;

    explicit ReferenceScene (int numObjects, int sampleChannels = 2);
    ~ReferenceScene();

    /** Renders one block into output (two channels of blockSize samples). */
    void renderBlock (juce::AudioBuffer<float>& output);

    AudioEngine& getEngine() noexcept { return *engine; }
    /** The "objects" node of the played space: edits of it reach the engine as the views' do. */
    juce::ValueTree getObjects() { return composition.getActiveSpaceState().getChildWithName (IDs::objects); }
    const juce::StringArray& getObjectUuids() const noexcept { return uuids; }

private:
    juce::File sample;
    juce::UndoManager undo;
    Composition composition { undo };
    std::unique_ptr<AudioEngine> engine;
    OfflineAudioDevice device { sampleRate, blockSize };
    juce::StringArray uuids;
};
