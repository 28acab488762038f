/*
 * Renders a stream of overlapping windowed grains from a loaded sample into the output buffer,
 * replacing what was there. The block loop counts down to each start, and startGrain fills a free
 * slot of a fixed pool; the inner loop then mixes the active slots and frees each one as it ends.
 * Parameters reach the render through atomics. Silencing the pool and finishing a block both
 * publish a copy of the active grains, which displays read instead of the pool. Nothing sounds
 * until prepareToPlay has accepted a sample rate, a sample is loaded and playback is on.
 */
#include "audio/GranularProcessor.h"

GranularProcessor::GranularProcessor (AtomicPosition& objectPos) : SpaceObjectProcessor (objectPos) {}

GranularProcessor::~GranularProcessor() = default;

void GranularProcessor::prepareToPlay (double sampleRate, int)
{
    // Grain lengths are counted in samples of this rate, so grains begun at an earlier one are
    // dropped below.
    deviceSampleRate = sampleRate;
    countdown = 0;
    silenceGrains();
    prepared = isUsableSampleRate (sampleRate);
}

void GranularProcessor::releaseResources()
{
    silenceGrains();
    prepared = false;
}

void GranularProcessor::reset()
{
    silenceGrains();
    countdown = 0;

    if (length > 0)
        playing.store (true);
}

void GranularProcessor::trigger()
{
    if (length == 0)
        return;

    countdown = 0;
    playing.store (true);
}

void GranularProcessor::silenceGrains()
{
    for (auto& g : grains)
        g.active = false;

    // Displays read only what is published: without this they would keep showing the grains
    // of the last block rendered.
    publishGrains();
}

void GranularProcessor::setGrainSize (float ms) { grainSize.store (clampOr (ms, 1.0f, 500.0f, 50.0f)); }
void GranularProcessor::setGrainDensity (int count) { density.store (juce::jlimit (1, maxGrains, count)); }
void GranularProcessor::setGrainPosition (float p) { position.store (clampOr (p, 0.0f, 1.0f, 0.5f)); }
void GranularProcessor::setGrainSpread (float s) { spread.store (clampOr (s, 0.0f, 1.0f, 0.1f)); }
void GranularProcessor::setGrainSpeed (float perSecond) { speed.store (clampOr (perSecond, 0.1f, 100.0f, 10.0f)); }
void GranularProcessor::setGrainPitch (float ratio) { pitch.store (clampOr (ratio, 0.25f, 4.0f, 1.0f)); }
// Out-of-range kinds go to the nearest end: 7 becomes 3, the rectangular window, and does not
// reach getWindow's default case.
void GranularProcessor::setGrainEnvelope (int kind) { envelope.store (juce::jlimit (0, 3, kind)); }

float GranularProcessor::getWindow (float t, int kind)
{
    switch (kind)
    {
        case 1:
            return t < 0.5f ? 2.0f * t : 2.0f * (1.0f - t);
        case 2:
        {
            // u runs from -1 to 1 over the grain, so the edges sit at exp(-4.5), about 0.011,
            // rather than at zero.
            const auto u = 2.0f * (t - 0.5f);
            return std::exp (-4.5f * u * u);
        }
        case 3:
            return 1.0f;
        default:
            return 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * t));
    }
}

void GranularProcessor::triggerGrain() { startGrain (density.load(), position.load()); }

bool GranularProcessor::startGrain (int densityLimit, float centre)
{
    auto activeCount = 0;
    Grain* slot = nullptr;

    for (auto& g : grains)
    {
        if (g.active)
            ++activeCount;
        else if (slot == nullptr)
            slot = &g;
    }

    if (activeCount >= densityLimit || slot == nullptr)
        return false;

    const auto size = (double) grainSize.load();
    // 50 ms at 44100 Hz gives 2205 samples. The minimum of 1 keeps the age / length division in
    // the render valid.
    slot->length = std::max (1, (int) (size * 0.001 * deviceSampleRate));

    // Formed in single precision, like the parameters it comes from; a start spread outside
    // the sample wraps round it.
    const auto frames = (float) length;
    const auto r = random.nextFloat();
    // With 1000 frames, centre 0 and spread 0.1, r = 0 gives -100. The remainder keeps that sign,
    // so adding the length and taking it again gives frame 900.
    const auto start = (int) ((2.0f * r - 1.0f) * spread.load() * frames + centre * frames);
    slot->start = length > 0 ? ((start % length) + length) % length : 0;

    slot->age = 0;
    slot->pitch = pitch.load();
    slot->envelope = envelope.load();

    // The squares of the two gains sum to 1 at every angle; 0 is fully left, a quarter turn fully
    // right. This draw follows the one for the start, an order that a seeded render depends on.
    const auto theta = random.nextFloat() * juce::MathConstants<float>::halfPi;
    slot->gainL = std::cos (theta);
    slot->gainR = std::sin (theta);
    slot->active = true;
    return true;
}

void GranularProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();

    if (! prepared || length == 0 || ! playing.load())
    {
        // Grains held by stop keep their slots and ages, so they are still published here.
        publishGrains();
        return;
    }

    const auto grainsPerSecond = std::max (0.1f, speed.load());
    const auto limit = density.load();
    const auto centre = position.load();
    shownPosition.store (centre);

    // At 44100 Hz and 10 grains per second this is 4410 samples. A new speed takes effect only
    // when the countdown is next reloaded.
    const auto interval = (int) (deviceSampleRate / grainsPerSecond);
    // Grains step through the sample at its own rate, as the looper and the sequencer do.
    const auto rateRatio = fileFramesPerOutputSample (deviceSampleRate);
    const auto* sample = fileBuffer.getReadPointer (0);
    auto* left = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    // The walk over the pool stops once every active grain has been seen.
    auto active = (int) std::count_if (grains.begin(), grains.end(), [] (const Grain& g) { return g.active; });

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        if (--countdown <= 0)
        {
            if (startGrain (limit, centre)) // a refused start is skipped, not postponed
                ++active;

            countdown = interval;
        }

        auto l = 0.0f, r = 0.0f;
        auto sounding = 0;
        // A copy, because active drops during the walk whenever a grain is cut or ends.
        auto toVisit = active;

        for (auto& g : grains)
        {
            if (toVisit == 0)
                break; // the rest of the pool is silent

            if (! g.active)
                continue;

            --toVisit;

            // Lowering the density cuts the surplus grains at once.
            if (sounding == limit)
            {
                g.active = false;
                --active;
                continue;
            }

            ++sounding;
            const auto w = getWindow ((float) g.age / (float) g.length, g.envelope);
            // Worked out from the age each time, so no rounding error builds up. Start 900, age
            // 100, pitch 2 and a rate ratio of 1 give 1100, which wraps to 100 in a sample of 1000
            // frames.
            auto frame = (juce::int64) (g.start + g.age * (double) g.pitch * rateRatio);

            if (frame >= length || frame < 0) // past the end a grain runs on from the sample's start
            {
                frame %= length;

                if (frame < 0)
                    frame += length;
            }

            const auto v = w * sample[frame] * 0.3f;
            l += g.gainL * v;
            r += g.gainR * v;

            // The last sample is played at age length - 1; the slot is free for a start at the
            // next output sample.
            if (++g.age >= g.length)
            {
                g.active = false;
                --active;
            }
        }

        if (left != nullptr)
            left[i] += l;

        if (right != nullptr)
            right[i] += r;
    }

    publishGrains();
}

void GranularProcessor::publishGrains() noexcept
{
    PublishedGrains snapshot;

    for (const auto& g : grains)
    {
        if (! g.active)
            continue;

        // Active grains are packed at the front, so a reader needs only the first count entries.
        // The count cannot pass the array's size, as the pool has the same number of slots.
        auto& s = snapshot.grains[(size_t) snapshot.count++];
        s.position = length > 0 ? (float) g.start / (float) length : 0.0f;
        s.progress = g.length > 0 ? (float) g.age / (float) g.length : 0.0f;
        s.gainL = g.gainL;
        s.gainR = g.gainR;
        s.active = true;
    }

    publishedGrains.publish (snapshot);
}

std::vector<GranularProcessor::GrainSnapshot> GranularProcessor::getGrainSnapshots() const
{
    std::vector<GrainSnapshot> grains;
    forEachGrainSnapshot ([&grains] (const GrainSnapshot& g) { grains.push_back (g); });
    return grains;
}
