#pragma once

#include "audio/SeqLockSnapshot.h"
#include "audio/SpaceObjectProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

/** Plays a one-channel sample as a stream of short grains: at a set rate it starts grains of a
    set length around a position, spread at random, each with its own window, pitch and random
    equal-power stereo placement, up to a set number at once.

    Threads: the setters are atomic stores and may be called from any thread, also while the audio
    thread renders. trigger, stop, reset, prepareToPlay and the sample hand-over run on the
    message thread under the engine's lock, so never during processBlock. The grain pool belongs
    to the audio thread: displays read the copy it publishes after every block. */
class GranularProcessor : public SpaceObjectProcessor
{
public:
    static constexpr int maxGrains = 64;

    struct Grain
    {
        int start = 0;  // first frame
        int length = 0; // output samples
        int age = 0;    // output samples played
        float pitch = 1.0f;
        float gainL = 0.5f;
        float gainR = 0.5f;
        int envelope = 0;
        bool active = false;
    };

    /** One sounding grain, for displays. */
    struct GrainSnapshot
    {
        float position = 0.0f; // start ÷ sample length
        float progress = 0.0f; // age ÷ grain length
        float gainL = 0.0f;
        float gainR = 0.0f;
        bool active = true;
    };

    explicit GranularProcessor (AtomicPosition& objectPos);
    ~GranularProcessor() override;

    const juce::String getName() const override { return "GranularProcessor"; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    using SpaceObjectProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** All grains silent and the next grain due at once; plays when a sample is loaded. */
    void reset() override;
    /** The next grain starts with the next output sample; grains suspended by stop go on. */
    void trigger();
    /** Stops starting and playing grains; the active ones stay suspended where they are. */
    void stop() { playing.store (false); }

    void loadSource() override {}
    bool isLooping() const override { return true; }
    /** Every grain has a place between the channels of its own. */
    bool outputChannelsIdentical() const noexcept override { return false; }

    /** Starts a grain in the first free slot unless the density is reached. */
    void triggerGrain();

    /** Window value at t (0..1 over the grain): 0 Hann (and any unknown kind), 1 triangle,
        2 Gaussian, 3 rectangular. */
    static float getWindow (float t, int kind);

    void setGrainSize (float milliseconds);
    void setGrainDensity (int count);
    void setGrainPosition (float normalised);
    void setGrainSpread (float normalised);
    void setGrainSpeed (float grainsPerSecond);
    void setGrainPitch (float ratio);
    void setGrainEnvelope (int kind);

    float getGrainSize() const { return grainSize.load(); }
    int getGrainDensity() const { return density.load(); }
    float getGrainPosition() const { return position.load(); }
    float getGrainSpread() const { return spread.load(); }
    float getGrainSpeed() const { return speed.load(); }
    float getGrainPitch() const { return pitch.load(); }
    int getGrainEnvelope() const { return envelope.load(); }
    bool isPlaying() const { return playing.load(); }
    /** The grain position as of the last processed block. */
    float getShownPosition() const { return shownPosition.load(); }

    /** Message thread, before the render: makes the grain starts and placements repeatable. */
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

    /** Any thread: one entry per active grain, in pool order, as of the last processed block. */
    std::vector<GrainSnapshot> getGrainSnapshots() const;
    /** The same, each grain handed to fn: nothing allocates (the canvas asks on every frame). */
    template <typename Fn>
    void forEachGrainSnapshot (Fn&& fn) const
    {
        // Only the grains in use are copied out: the pool is mostly empty.
        PublishedGrains snapshot;
        publishedGrains.readUsed (snapshot, offsetof (PublishedGrains, grains), [] (const PublishedGrains& p) {
            return offsetof (PublishedGrains, grains) + (size_t) juce::jlimit (0, maxGrains, p.count) * sizeof (GrainSnapshot);
        });
        snapshot.count = juce::jlimit (0, maxGrains, snapshot.count);
        std::for_each (snapshot.grains.begin(), snapshot.grains.begin() + snapshot.count, fn);
    }

private:
    struct PublishedGrains
    {
        int count = 0;
        std::array<GrainSnapshot, maxGrains> grains {};
    };

    void sampleWillChange() override { playing.store (false); }
    void sampleChanged() override { shownPosition.store (0.0f); }
    /** Grains read one channel: the average of the file's channels. */
    bool wantsMonoSample() const override { return true; }

    /** True when a grain was started. */
    bool startGrain (int densityLimit, float centre);
    void silenceGrains();
    void publishGrains() noexcept;

    std::array<Grain, maxGrains> grains {};
    double deviceSampleRate = 44100.0;
    std::atomic<float> grainSize { 50.0f };
    std::atomic<int> density { 8 };
    std::atomic<float> position { 0.5f };
    std::atomic<float> spread { 0.1f };
    std::atomic<float> speed { 10.0f };
    std::atomic<float> pitch { 1.0f };
    std::atomic<int> envelope { 0 };
    std::atomic<bool> playing { false };
    std::atomic<float> shownPosition { 0.0f };
    int countdown = 0;
    bool prepared = false;
    juce::Random random; // this processor's own: the audio thread may not share a generator
    SeqLockSnapshot<PublishedGrains> publishedGrains;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GranularProcessor)
};
