/*
 * Plays the part of the device's thread on the caller's own: start prepares the callback, and each
 * rendered block calls it once, synchronously, into a reused buffer that render copies from.
 * Rendering does not start the callback by itself, so start comes first.
 */
#include "support/OfflineRender.h"

OfflineRender::OfflineRender (juce::AudioIODeviceCallback& cb, double rate, int size, int outputs)
    : callback (cb), sampleRate (rate), blockSize (size), numOutputs (outputs), device (rate, size, outputs)
{
}

OfflineRender::~OfflineRender()
{
    if (started)
        stop();
}

void OfflineRender::start()
{
    callback.audioDeviceAboutToStart (&device);
    started = true;
}

void OfflineRender::stop()
{
    callback.audioDeviceStopped();
    started = false;
}

void OfflineRender::renderBlock (int numSamples)
{
    // The last argument keeps the memory already allocated when it is large enough; old samples
    // are not kept.
    output.setSize (numOutputs, numSamples, false, false, true);

    // Garbage in the outputs shows a callback that forgets to write every channel.
    for (int c = 0; c < numOutputs; ++c)
        juce::FloatVectorOperations::fill (output.getWritePointer (c), 123.0f, numSamples);

    juce::AudioIODeviceCallbackContext context;
    callback.audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), numOutputs, numSamples,
                                               context);
}

juce::AudioBuffer<float> OfflineRender::render (int numBlocks, int size)
{
    const int n = size > 0 ? size : blockSize;
    juce::AudioBuffer<float> all (numOutputs, n * numBlocks);

    for (int b = 0; b < numBlocks; ++b)
    {
        renderBlock (n);
        for (int c = 0; c < numOutputs; ++c)
            all.copyFrom (c, b * n, output, c, 0, n);
    }

    return all;
}

juce::AudioBuffer<float> OfflineRender::renderSeconds (double seconds, int size)
{
    const int n = size > 0 ? size : blockSize;
    const int total = (int) std::ceil (seconds * sampleRate);
    // Rounds up to whole blocks: half a second at 48 kHz is 24000 samples, so 47 blocks of 512
    // give 24064, and the last 64 are cut off below.
    auto all = render ((total + n - 1) / n, n);
    all.setSize (numOutputs, total, true);
    return all;
}
