// Source parameters and settings by object uuid, and the display queries of the sources.
// Message thread, without the engine lock: a parameter the render also modulates is posted for
// its next block, the others are atomics of the source; the queries copy values out. Only
// triggering a source, which moves its play position, keeps the render out.

#include "audio/AudioEngine.h"

#include "model/IDs.h"

// Every setting and engine use has its case in the switches below: one added without its case
// fails the build.
#pragma GCC diagnostic error "-Wswitch"

void AudioEngine::postSourceParam (ObjectChain& chain, int param, double value)
{
    // Both routes take the same slot number, so callers need not know whether the device runs. The
    // cast needs param to be zero or more: -1 would become a huge index.
    if (prepared.load())
        chain.pendingSource->post ((size_t) param, value);
    else
        setSourceParam (chain, param, value); // no render runs until the device starts
}

void AudioEngine::setSourceParamOf (const juce::String& uuid, int param, double value)
{
    forChain (uuid, [this, param, value] (ObjectChain& c) { postSourceParam (c, param, value); });
}

// The parameter's engine field picks the route, and the route decides what slot means: a source
// parameter index for source, a SourceSetting number for setting, and nothing for file, where the
// value itself is the path.
void AudioEngine::setObjectParameter (const juce::String& uuid, const ParameterInfo& parameter, const juce::var& value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    switch (parameter.engine)
    {
        case EngineUse::source:
            // The var turns into a double on the way in, by JUCE's own rules: the text "1.5"
            // arrives as 1.5, and text that is no number arrives as 0.
            setSourceParamOf (uuid, parameter.slot, value);
            break;

        case EngineUse::setting:
            // The cast does not check its range; a slot outside the enum matches no case in
            // applySourceSetting and changes nothing. Parameter and value are captured by
            // reference, so this lambda must not outlive the call.
            forChain (uuid, [&parameter, &value] (ObjectChain& c) { applySourceSetting (c, static_cast<SourceSetting> (parameter.slot), value); });
            break;

        case EngineUse::file:
            // An empty path loads nothing and leaves the chain as it was. Other text must be an
            // absolute path, as juce::File expects.
            if (const auto path = value.toString(); path.isNotEmpty())
                loadFileForObject (uuid, juce::File (path));
            break;

        // Parameters of these uses pass through without effect. They are listed by name because a
        // default label would silence -Wswitch for a use added later.
        case EngineUse::none:
        case EngineUse::position:
        case EngineUse::mirror:
        case EngineUse::effect:
            break;
    }
}

// The named setters: each hands its value over as an edit of its key does.
void AudioEngine::setObjectPlaybackRate (const juce::String& uuid, double rate) { setObjectParameter (uuid, ParameterRegistry::get (IDs::playbackRate), rate); }
void AudioEngine::setObjectLooping (const juce::String& uuid, bool looping) { setObjectParameter (uuid, ParameterRegistry::get (IDs::looping), looping); }
// Start and end travel as two separate edits, and nothing in this function compares them: moving a
// range from 0.1-0.2 to 0.5-0.8 start first passes through 0.5-0.2.
void AudioEngine::setObjectLoopStart (const juce::String& uuid, double start) { setObjectParameter (uuid, ParameterRegistry::get (IDs::loopStart), start); }
void AudioEngine::setObjectLoopEnd (const juce::String& uuid, double end) { setObjectParameter (uuid, ParameterRegistry::get (IDs::loopEnd), end); }
void AudioEngine::setObjectNumSteps (const juce::String& uuid, int steps) { setObjectParameter (uuid, ParameterRegistry::get (IDs::numSteps), steps); }
// The text travels as it is; applySourceSetting parses it when the edit reaches the chain's
// sequencer.
void AudioEngine::setObjectStepPattern (const juce::String& uuid, const juce::String& text) { setObjectParameter (uuid, ParameterRegistry::get (IDs::stepPattern), text); }
void AudioEngine::setObjectSeqTempo (const juce::String& uuid, double bpm) { setObjectParameter (uuid, ParameterRegistry::get (IDs::seqTempo), bpm); }
void AudioEngine::setObjectSeqLoopMode (const juce::String& uuid, int mode) { setObjectParameter (uuid, ParameterRegistry::get (IDs::seqLoopMode), mode); }
void AudioEngine::setObjectSampleStart (const juce::String& uuid, double start) { setObjectParameter (uuid, ParameterRegistry::get (IDs::sampleStart), start); }
void AudioEngine::setObjectSampleEnd (const juce::String& uuid, double end) { setObjectParameter (uuid, ParameterRegistry::get (IDs::sampleEnd), end); }
void AudioEngine::setObjectSeqAttack (const juce::String& uuid, double seconds) { setObjectParameter (uuid, ParameterRegistry::get (IDs::seqAttack), seconds); }
void AudioEngine::setObjectSeqDecay (const juce::String& uuid, double seconds) { setObjectParameter (uuid, ParameterRegistry::get (IDs::seqDecay), seconds); }
void AudioEngine::setObjectStepPitches (const juce::String& uuid, const juce::String& text) { setObjectParameter (uuid, ParameterRegistry::get (IDs::stepPitches), text); }
void AudioEngine::setObjectSeqOctaveTranspose (const juce::String& uuid, int octave) { setObjectParameter (uuid, ParameterRegistry::get (IDs::seqOctaveTranspose), octave); }
void AudioEngine::setObjectGrainSize (const juce::String& uuid, float ms) { setObjectParameter (uuid, ParameterRegistry::get (IDs::grainSize), ms); }
void AudioEngine::setObjectGrainDensity (const juce::String& uuid, int count) { setObjectParameter (uuid, ParameterRegistry::get (IDs::grainDensity), count); }
// The float widens to double inside the var, so 0.1f arrives as about 0.1000000015. Compare such
// values with a tolerance, not for equality.
void AudioEngine::setObjectGrainPosition (const juce::String& uuid, float position) { setObjectParameter (uuid, ParameterRegistry::get (IDs::grainPosition), position); }
void AudioEngine::setObjectGrainSpread (const juce::String& uuid, float spread) { setObjectParameter (uuid, ParameterRegistry::get (IDs::grainSpread), spread); }
void AudioEngine::setObjectGrainSpeed (const juce::String& uuid, float perSecond) { setObjectParameter (uuid, ParameterRegistry::get (IDs::grainSpeed), perSecond); }
void AudioEngine::setObjectGrainPitch (const juce::String& uuid, float ratio) { setObjectParameter (uuid, ParameterRegistry::get (IDs::grainPitch), ratio); }
void AudioEngine::setObjectGrainEnvelope (const juce::String& uuid, int kind) { setObjectParameter (uuid, ParameterRegistry::get (IDs::grainEnvelope), kind); }

// Each case tests for the source it needs, so a setting sent to a chain of another kind is ignored
// and callers need not check the kind first. It uses no engine state, which lets the lambda in
// setObjectParameter call it without capturing this.
void AudioEngine::applySourceSetting (ObjectChain& c, SourceSetting setting, const juce::var& value)
{
    switch (setting)
    {
        case SourceSetting::looping:
            if (c.looper != nullptr)
                c.looper->setLooping (value);
            break;

        case SourceSetting::numSteps:
            if (c.sequencer != nullptr)
                c.sequencer->setNumSteps (value);
            break;

        case SourceSetting::stepPattern:
            // Parsing happens here, on the calling thread, so the sequencer receives a finished
            // pattern and never the text.
            if (c.sequencer != nullptr)
                c.sequencer->setStepPattern (StepSequencerProcessor::parseStepPattern (value.toString()));
            break;

        case SourceSetting::seqLoopMode:
            if (c.sequencer != nullptr)
                c.sequencer->setLoopMode (value);
            break;

        case SourceSetting::stepPitches:
            if (c.sequencer != nullptr)
                c.sequencer->setStepPitches (StepSequencerProcessor::parseStepPitches (value.toString()));
            break;

        case SourceSetting::seqOctaveTranspose:
            // The key counts octaves while the sequencer takes a transposition; the conversion
            // stays in StepSequencerProcessor so that its scale is defined in one place.
            if (c.sequencer != nullptr)
                c.sequencer->setTranspose (StepSequencerProcessor::transposeForOctave (value));
            break;

        case SourceSetting::grainEnvelope:
            if (c.grainCloud != nullptr)
                c.grainCloud->setGrainEnvelope (value);
            break;
    }
}

// Goes through withChain, not the forChain of the setters: this is the call that keeps the render
// out while the play position moves.
void AudioEngine::triggerObject (const juce::String& uuid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    withChain (uuid, [] (ObjectChain& c) { triggerSource (c); });
}

// The first source present wins, in the order looper, sequencer, grain cloud; a chain with none is
// left alone. It takes no lock itself, so the caller must already keep the render out, as
// triggerObject does.
void AudioEngine::triggerSource (ObjectChain& chain)
{
    if (chain.looper != nullptr)
        chain.looper->trigger();
    else if (chain.sequencer != nullptr)
        chain.sequencer->trigger();
    else if (chain.grainCloud != nullptr)
        chain.grainCloud->trigger();
}

// Keep the order of triggerSource: if a chain held two sources, another order here would stop one
// and leave the triggered one playing.
void AudioEngine::stopSource (ObjectChain& chain)
{
    if (chain.looper != nullptr)
        chain.looper->stop();
    else if (chain.sequencer != nullptr)
        chain.sequencer->stop();
    else if (chain.grainCloud != nullptr)
        chain.grainCloud->stop();
}

//==============================================================================================
namespace
{
// The peaks change only with the sample: a caller that reads every frame into the same info
// copies them only when they did.
void copyPeaks (const SpaceObjectProcessor& source, AudioEngine::WaveformInfo& info)
{
    // With info at version 3 and the source at 3, nothing is copied; at 4 the peaks are copied and
    // 4 is stored. Just the number is compared, not which source it came from.
    if (info.peaksVersion == source.getWaveformPeaksVersion())
        return;
    // Peaks first, version second: if the copy throws, the old version remains and the next call
    // tries again.
    info.peaks = source.getWaveformPeaks();
    info.peaksVersion = source.getWaveformPeaksVersion();
}
} // namespace

bool AudioEngine::getWaveformInfo (const juce::String& uuid, WaveformInfo& info) const
{
    return readChain (uuid, [&info] (const ObjectChain& c) { return getWaveformInfo (c, info); });
}

// On false, info keeps whatever it held before, so callers must test the result. A source without
// a file does not end the search, unlike the else-if chain in triggerSource.
bool AudioEngine::getWaveformInfo (const ObjectChain& c, WaveformInfo& info)
{
    if (c.looper != nullptr && c.looper->hasFileLoaded())
    {
        copyPeaks (*c.looper, info);
        info.playheadPosition = c.looper->getPlayhead();
        info.isPlaying = c.looper->isPlaying();
        info.rangeStart = (float) c.looper->getLoopStart();
        info.rangeEnd = (float) c.looper->getLoopEnd();
        return true;
    }

    if (c.sequencer != nullptr && c.sequencer->hasFileLoaded())
    {
        copyPeaks (*c.sequencer, info);
        info.playheadPosition = c.sequencer->getPlayhead();
        info.isPlaying = c.sequencer->isRunning();
        info.rangeStart = (float) c.sequencer->getSampleStart();
        info.rangeEnd = (float) c.sequencer->getSampleEnd();
        return true;
    }

    if (c.grainCloud != nullptr && c.grainCloud->hasFileLoaded())
    {
        copyPeaks (*c.grainCloud, info);
        // This is the shown position, whereas getGranularInfo reports getGrainPosition; do not
        // take the two for the same value.
        info.playheadPosition = c.grainCloud->getShownPosition();
        info.isPlaying = c.grainCloud->isPlaying();
        // The grain cloud gets a fixed range of 0 to 1 where the other sources report their set
        // start and end.
        info.rangeStart = 0.0f;
        info.rangeEnd = 1.0f;
        return true;
    }

    return false;
}

bool AudioEngine::getStepSequencerInfo (const juce::String& uuid, StepSequencerInfo& info) const
{
    return readChain (uuid, [&info] (const ObjectChain& c) { return getStepSequencerInfo (c, info); });
}

bool AudioEngine::getStepSequencerInfo (const ObjectChain& c, StepSequencerInfo& info)
{
    // No file is asked for here: a sequencer without a sample still reports its steps, although
    // getWaveformInfo returns false for it.
    if (c.sequencer == nullptr)
        return false;

    info.numSteps = c.sequencer->getNumSteps();
    c.sequencer->getStepPattern (info.pattern);
    c.sequencer->getStepPitches (info.pitches);
    // The values are read one after another without the engine lock, so the step and the running
    // flag may belong to slightly different moments.
    info.currentStep = c.sequencer->getCurrentStep();
    info.isRunning = c.sequencer->isRunning();
    return true;
}

bool AudioEngine::getGranularInfo (const juce::String& uuid, GranularInfo& info) const
{
    return readChain (uuid, [&info] (const ObjectChain& c) { return getGranularInfo (c, info); });
}

bool AudioEngine::getGranularInfo (const ObjectChain& c, GranularInfo& info)
{
    if (c.grainCloud == nullptr)
        return false;

    // The callback below only appends, so the list is emptied first; otherwise two calls with 3
    // grains each would show 6.
    info.grains.clear();
    c.grainCloud->forEachGrainSnapshot ([&info] (const GranularProcessor::GrainSnapshot& g) {
        // The values are matched by position, not by name: swapping two float members of the
        // target type would still compile and mix up the display.
        info.grains.push_back ({ g.position, g.progress, g.gainL, g.gainR });
    });

    info.density = c.grainCloud->getGrainDensity();
    info.position = c.grainCloud->getGrainPosition();
    info.spread = c.grainCloud->getGrainSpread();
    info.isPlaying = c.grainCloud->isPlaying();
    return true;
}
