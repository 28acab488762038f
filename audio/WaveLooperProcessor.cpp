#include "audio/WaveLooperProcessor.h"

#include <type_traits>

WaveLooperProcessor::WaveLooperProcessor (AtomicPosition& position) : SpaceObjectProcessor (position) {}

WaveLooperProcessor::~WaveLooperProcessor() = default;

void WaveLooperProcessor::prepareToPlay (double sampleRate, int)
{
    deviceSampleRate = sampleRate;
    prepared = isUsableSampleRate (sampleRate);
}

void WaveLooperProcessor::releaseResources() { prepared = false; }

void WaveLooperProcessor::setPlaybackRate (double rate)
{
    playbackRate.store (clampOr (rate, -2.0, 2.0, 0.0));
}

void WaveLooperProcessor::setLoopStart (double normalised)
{
    loopStart.store (clampOr (normalised, 0.0, 1.0, 0.0));
}

void WaveLooperProcessor::setLoopEnd (double normalised)
{
    loopEnd.store (clampOr (normalised, 0.0, 1.0, 1.0));
}

void WaveLooperProcessor::trigger()
{
    if (length == 0)
        return;

    playPosition = playbackRate.load() >= 0.0 ? loopStart.load() * (length - 1) : (double) (length - 1);
    playing.store (true);
}

void WaveLooperProcessor::sampleChanged()
{
    playPosition = 0.0;
    playhead.store (0.0f);
}

double WaveLooperProcessor::wrapIntoRegion (double position, double s, double e)
{
    // The region holds its end frame: a loop over frames s..e plays e - s + 1 of them, and the
    // frame after e is s again. Positions inside are s <= position < e + 1.
    const auto w = e - s + 1.0;
    const auto end = e + 1.0;

    // fmod is exact, so the result is what repeated steps of w would reach without their
    // accumulated rounding, and a position far beyond the region costs no more than a near one.
    // A result that rounds onto the region's end is its start, the same point of the loop.
    if (position >= end)
    {
        const auto p = s + std::fmod (position - s, w);
        return p < end ? p : s;
    }

    if (position < s)
    {
        const auto r = std::fmod (s - position, w);
        const auto p = end - r;
        return r > 0.0 && p < end ? p : s;
    }

    return position;
}

void WaveLooperProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! prepared || length == 0 || ! playing.load())
    {
        buffer.clear();
        return;
    }

    const auto rate = playbackRate.load();

    if (std::abs (rate) < 0.001)
    {
        buffer.clear();
        return;
    }

    const auto loops = looping.load();
    const auto lo = std::min (loopStart.load(), loopEnd.load());
    const auto hi = std::max (loopStart.load(), loopEnd.load());
    const auto step = fileFramesPerOutputSample (deviceSampleRate) * rate;
    const auto lastFrame = length - 1;
    const auto s = (double) (int) (lo * lastFrame);
    const auto e = (double) (int) (hi * lastFrame);

    // Start and end on one frame (equal loop points, or points closer than a frame): a loop of a
    // single frame would only hold a constant, so hold the position and stay silent.
    if (loops && e <= s)
    {
        buffer.clear();
        return;
    }

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto playheadScale = 1.0 / length; // frame position over the file's length, as the region is shown
    const auto end = e + 1.0;                // the region holds its end frame
    // Looping, the frame after the region's end frame is its start frame.
    const int seamFrame = loops ? (int) e : -1, seamNext = (int) s;
    auto position = playPosition;

    // The stereo bus's two channels find their sample channels once per block.
    const float* const source[2] { sourceChannel (0), sourceChannel (1) };
    auto* const* out = buffer.getArrayOfWritePointers();

    // A mono sample feeds both channels: it is read once.
    const bool oneSource = numChannels == 2 && source[0] == source[1];

    // A position inside the region is what the wrap would leave it, so the wrap is only called
    // once the region is left.
    const auto render = [&] (auto oneSourceTag) {
        constexpr bool mono = decltype (oneSourceTag)::value;

        for (int i = 0; i < numSamples; ++i)
        {
            auto point = readPointAt (position);
            if (point.i0 == seamFrame)
                point.i1 = seamNext;

            if constexpr (mono)
                out[0][i] = out[1][i] = interpolate (source[0], point);
            else
                for (int c = 0; c < numChannels; ++c)
                    out[c][i] = interpolate (c < 2 ? source[c] : sourceChannel (c), point);

            position += step;

            if (loops)
            {
                if (position >= end || position < s)
                    position = wrapIntoRegion (position, s, e);
            }
            else if (position >= length || position < 0.0)
            {
                for (int c = 0; c < numChannels; ++c)
                    buffer.clear (c, i + 1, numSamples - i - 1);

                playing.store (false);
                return;
            }
        }
    };

    if (oneSource)
        render (std::true_type {});
    else
        render (std::false_type {});

    // The playhead is where the next sample is read: after the wrap, so always inside the region,
    // never the step's overshoot past its end or below its start. Only a pass that ran off the
    // file (not looping) is outside it, and shows the end it reached.
    if (numSamples > 0)
        playhead.store ((float) (juce::jlimit (0.0, (double) length, position) * playheadScale));
    playPosition = position;
}
