#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "audio/DecodedAudio.h"
#include "audio/EngineProcessorBase.h"
#include "model/AtomicPosition.h"

#include <cmath>
#include <memory>
#include <vector>

/** Base of the three sound sources (wave looper, step sequencer, grain cloud): one stereo
    "Output" bus, and the decoded sample every source plays, with its waveform peaks.

    Threads: the sample, its length, rate and peaks change only on the message thread (while the
    engine holds its lock, so never during a processBlock); the audio thread only reads them. */
class SpaceObjectProcessor : public EngineProcessorBase
{
public:
    static constexpr int numWaveformPeaks = 256;

    explicit SpaceObjectProcessor (AtomicPosition& position);
    ~SpaceObjectProcessor() override;

    const juce::String getName() const override { return "SpaceObjectProcessor"; }

    /** Kept for the sources' common interface; nothing calls it. */
    virtual void loadSource() = 0;
    virtual bool isLooping() const = 0;

    /** Message thread: takes the decoded sample over by move (the caller's buffer is left empty),
        stops the source and recomputes the peaks. Does not start playback. */
    void setFileData (juce::AudioBuffer<float>&& buffer, double fileSampleRate);

    /** Message thread: plays a shared decoded sample (null for none) without copying it, unless
        this source needs another form; otherwise as setFileData. */
    void setSharedFileData (std::shared_ptr<const DecodedAudio> decoded);

    /** A decoded sample made ready for this source outside any lock: in the form the source
        plays (a mono mix for a one-channel source), with its waveform peaks. */
    struct PreparedSample
    {
        std::shared_ptr<const DecodedAudio> sample;
        std::vector<float> peaks;
    };

    /** Message thread: the work of a hand-over that may take long (the mix, the peaks). */
    PreparedSample prepareSample (std::shared_ptr<const DecodedAudio> decoded) const;

    /** Message thread, with the render kept out: the source stops and takes the prepared sample.
        Allocates and frees nothing: the sample it played is left in `prepared`, to be let go once
        the render may run again. Does not start playback. */
    void swapSample (PreparedSample& prepared) noexcept;

    /** Message thread: stops the source and loads the whole file; a file that cannot be read
        leaves the source without a sample. */
    void loadFile (const juce::File& file);

    /** True when this source plays one channel: a shared sample for it should be a mono mix. */
    virtual bool wantsMonoSample() const { return false; }

    /** Audio thread, after processBlock: true when the block's first two channels hold the same
        samples. A source that reads output channel c from sample channel min(c, channels - 1)
        writes both from the one channel of a mono sample, and silence without a sample. */
    virtual bool outputChannelsIdentical() const noexcept { return fileBuffer.getNumChannels() <= 1; }

    /** Message thread: resizes the peaks to exactly 256 and fills each with the largest absolute
        sample over all channels in its bucket (0 for an empty bucket or without a sample). */
    void computeWaveformPeaks();

    /** The 256 peaks of a sample as computeWaveformPeaks gives them. */
    static std::vector<float> peaksOf (const juce::AudioBuffer<float>& sample);

    bool hasFileLoaded() const { return length > 0; }
    int getNumSampleFrames() const { return length; }
    double getFileSampleRate() const { return fileSampleRate; }

    /** Message thread: the peaks (empty until a sample or a failed load reached us). */
    const std::vector<float>& getWaveformPeaks() const noexcept { return waveformPeaks; }
    /** Message thread: which peaks getWaveformPeaks holds, unique among all processors' peaks,
        never 0: a reader that kept a copy with this version need not copy or compare again. */
    juce::uint64 getWaveformPeaksVersion() const noexcept { return waveformPeaksVersion; }

protected:
    /** Message thread: a new sample is about to replace the current one; stop sounding. */
    virtual void sampleWillChange() = 0;
    /** Message thread: the new sample is in place; reset play positions and playheads. */
    virtual void sampleChanged() = 0;
    /** Where a fractional read position falls: the two neighbouring frames, clamped to the
        sample, and the fraction between them. Computed once per output sample for all channels. */
    struct ReadPoint
    {
        int i0 = 0, i1 = 0;
        double frac = 0.0;
    };

    ReadPoint readPointAt (double framePosition) const noexcept
    {
        const auto k = std::floor (framePosition);
        const auto last = (double) (length - 1);
        return { (int) juce::jlimit (0.0, last, k), (int) juce::jlimit (0.0, last, k + 1.0), framePosition - k };
    }

    /** The sample channel that output channel `channel` reads: min(channel, channels - 1), so a
        mono sample feeds both outputs; null without a sample. Renders look it up once per block. */
    const float* sourceChannel (int channel) const noexcept
    {
        const auto channels = fileBuffer.getNumChannels();
        return channels > 0 ? fileBuffer.getReadPointer (juce::jmin (channel, channels - 1)) : nullptr;
    }

    /** Linear interpolation of a sample channel at a read point. The difference is formed in
        single precision, the rest in double. */
    static float interpolate (const float* x, ReadPoint p) noexcept
    {
        return (float) ((double) x[p.i0] + (double) (x[p.i1] - x[p.i0]) * p.frac);
    }

    /** Parameter clamp for the setters; a value that is not a number takes the fallback, so
        neither a read position nor a length can become one. */
    template <typename T>
    static T clampOr (T value, T lowest, T highest, T fallback)
    {
        return std::isnan (value) ? fallback : juce::jlimit (lowest, highest, value);
    }

    /** File frames per output sample at a read speed of 1. A sample handed over without a
        usable rate of its own plays at the device rate rather than at none or backwards. */
    double fileFramesPerOutputSample (double deviceSampleRate) const noexcept
    {
        return isUsableSampleRate (fileSampleRate) ? fileSampleRate / deviceSampleRate : 1.0;
    }

    /** Device rate as given to prepareToPlay; only a positive, finite rate prepares a source. */
    static bool isUsableSampleRate (double sampleRate) { return std::isfinite (sampleRate) && sampleRate > 0.0; }

    AtomicPosition& objectPosition;                   // position acts on the sound only through the spatial stage
    std::shared_ptr<const DecodedAudio> sharedSample; // owns what fileBuffer refers to
    juce::AudioBuffer<float> fileBuffer;              // refers to sharedSample's channels; never written
    int length = 0;
    double fileSampleRate = 44100.0;
    std::vector<float> waveformPeaks;
    juce::uint64 waveformPeaksVersion = nextPeaksVersion();
    static juce::uint64 nextPeaksVersion() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceObjectProcessor)
};
