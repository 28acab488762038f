#pragma once

#include "support/OfflineAudioDevice.h"

/** Drives an audio callback without a sound card: starts it on an OfflineAudioDevice, then
    calls it block by block and collects what it wrote to the outputs. */
class OfflineRender
{
public:
    OfflineRender (juce::AudioIODeviceCallback& callback, double sampleRate = 48000.0, int blockSize = 512,
                   int numOutputs = 2);
    /** Stops the callback when it is still started. */
    ~OfflineRender();

    void start();
    void stop();
    bool isStarted() const noexcept { return started; }

    /** One device block of numSamples (any length, also longer than the prepared size). */
    void renderBlock (int numSamples);

    /** numBlocks blocks of the given size (the device's when 0); returns everything written. */
    juce::AudioBuffer<float> render (int numBlocks, int blockSize = 0);
    /** As many device blocks as cover the given time, cut to its exact length. */
    juce::AudioBuffer<float> renderSeconds (double seconds, int blockSize = 0);

    /** The outputs of the last block. */
    const juce::AudioBuffer<float>& lastBlock() const noexcept { return output; }

    OfflineAudioDevice& getDevice() noexcept { return device; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    juce::AudioIODeviceCallback& callback;
    double sampleRate;
    int blockSize;
    int numOutputs;
    OfflineAudioDevice device;
    juce::AudioBuffer<float> output;
    bool started = false;
};
