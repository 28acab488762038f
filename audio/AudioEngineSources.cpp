// Per-parameter source controls by object uuid, and the display queries of the sources.
// Message thread, without the engine lock: a parameter the render also modulates is posted for
// its next block, the others are atomics of the source; the queries copy values out. Only
// triggering a source, which moves its play position, keeps the render out.

#include "audio/AudioEngine.h"

void AudioEngine::postSourceParam (ObjectChain& chain, int param, double value)
{
    if (prepared.load())
        chain.pendingSource->post ((size_t) param, value);
    else
        setSourceParam (chain, param, value); // no render runs until the device starts
}

void AudioEngine::setSourceParamOf (const juce::String& uuid, int param, double value)
{
    forChain (uuid, [this, param, value] (ObjectChain& c) { postSourceParam (c, param, value); });
}

void AudioEngine::setObjectPlaybackRate (const juce::String& uuid, double rate)
{
    setSourceParamOf (uuid, modulation::PlaybackRate, rate);
}

void AudioEngine::setObjectLooping (const juce::String& uuid, bool looping)
{
    forChain (uuid, [looping] (ObjectChain& c) { if (c.looper != nullptr) c.looper->setLooping (looping); });
}

void AudioEngine::setObjectLoopStart (const juce::String& uuid, double start)
{
    setSourceParamOf (uuid, modulation::LoopStart, start);
}

void AudioEngine::setObjectLoopEnd (const juce::String& uuid, double end)
{
    setSourceParamOf (uuid, modulation::LoopEnd, end);
}

void AudioEngine::setObjectNumSteps (const juce::String& uuid, int steps)
{
    forChain (uuid, [steps] (ObjectChain& c) { if (c.sequencer != nullptr) c.sequencer->setNumSteps (steps); });
}

void AudioEngine::setObjectStepPattern (const juce::String& uuid, const juce::String& text)
{
    const auto pattern = StepSequencerProcessor::parseStepPattern (text);
    forChain (uuid, [&pattern] (ObjectChain& c) { if (c.sequencer != nullptr) c.sequencer->setStepPattern (pattern); });
}

void AudioEngine::setObjectSeqTempo (const juce::String& uuid, double bpm)
{
    setSourceParamOf (uuid, modulation::SeqTempo, bpm);
}

void AudioEngine::setObjectSeqLoopMode (const juce::String& uuid, int mode)
{
    forChain (uuid, [mode] (ObjectChain& c) { if (c.sequencer != nullptr) c.sequencer->setLoopMode (mode); });
}

void AudioEngine::setObjectSampleStart (const juce::String& uuid, double start)
{
    setSourceParamOf (uuid, modulation::SampleStart, start);
}

void AudioEngine::setObjectSampleEnd (const juce::String& uuid, double end)
{
    setSourceParamOf (uuid, modulation::SampleEnd, end);
}

void AudioEngine::setObjectSeqAttack (const juce::String& uuid, double seconds)
{
    setSourceParamOf (uuid, modulation::SeqAttack, seconds);
}

void AudioEngine::setObjectSeqDecay (const juce::String& uuid, double seconds)
{
    setSourceParamOf (uuid, modulation::SeqDecay, seconds);
}

void AudioEngine::setObjectStepPitches (const juce::String& uuid, const juce::String& text)
{
    const auto pitches = StepSequencerProcessor::parseStepPitches (text);
    forChain (uuid, [&pitches] (ObjectChain& c) { if (c.sequencer != nullptr) c.sequencer->setStepPitches (pitches); });
}

void AudioEngine::setObjectSeqOctaveTranspose (const juce::String& uuid, int octave)
{
    forChain (uuid, [octave] (ObjectChain& c)
               { if (c.sequencer != nullptr) c.sequencer->setTranspose (StepSequencerProcessor::transposeForOctave (octave)); });
}

void AudioEngine::setObjectGrainSize (const juce::String& uuid, float ms)
{
    setSourceParamOf (uuid, modulation::GrainSize, ms);
}

void AudioEngine::setObjectGrainDensity (const juce::String& uuid, int count)
{
    setSourceParamOf (uuid, modulation::GrainDensity, count);
}

void AudioEngine::setObjectGrainPosition (const juce::String& uuid, float position)
{
    setSourceParamOf (uuid, modulation::GrainPosition, position);
}

void AudioEngine::setObjectGrainSpread (const juce::String& uuid, float spread)
{
    setSourceParamOf (uuid, modulation::GrainSpread, spread);
}

void AudioEngine::setObjectGrainSpeed (const juce::String& uuid, float perSecond)
{
    setSourceParamOf (uuid, modulation::GrainSpeed, perSecond);
}

void AudioEngine::setObjectGrainPitch (const juce::String& uuid, float ratio)
{
    setSourceParamOf (uuid, modulation::GrainPitch, ratio);
}

void AudioEngine::setObjectGrainEnvelope (const juce::String& uuid, int kind)
{
    forChain (uuid, [kind] (ObjectChain& c) { if (c.grainCloud != nullptr) c.grainCloud->setGrainEnvelope (kind); });
}

void AudioEngine::triggerObject (const juce::String& uuid)
{
    withChain (uuid, [] (ObjectChain& c) { triggerSource (c); });
}

void AudioEngine::triggerSource (ObjectChain& chain)
{
    if (chain.looper != nullptr)
        chain.looper->trigger();
    else if (chain.sequencer != nullptr)
        chain.sequencer->trigger();
    else if (chain.grainCloud != nullptr)
        chain.grainCloud->trigger();
}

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
bool AudioEngine::getWaveformInfo (const juce::String& uuid, WaveformInfo& info) const
{
    return readChain (uuid, [&info] (const ObjectChain& c)
    {
        if (c.looper != nullptr && c.looper->hasFileLoaded())
        {
            info.peaks = c.looper->getWaveformPeaks();
            info.playheadPosition = c.looper->getPlayhead();
            info.isPlaying = c.looper->isPlaying();
            info.rangeStart = (float) c.looper->getLoopStart();
            info.rangeEnd = (float) c.looper->getLoopEnd();
            return true;
        }

        if (c.sequencer != nullptr && c.sequencer->hasFileLoaded())
        {
            info.peaks = c.sequencer->getWaveformPeaks();
            info.playheadPosition = c.sequencer->getPlayhead();
            info.isPlaying = c.sequencer->isRunning();
            info.rangeStart = (float) c.sequencer->getSampleStart();
            info.rangeEnd = (float) c.sequencer->getSampleEnd();
            return true;
        }

        if (c.grainCloud != nullptr && c.grainCloud->hasFileLoaded())
        {
            info.peaks = c.grainCloud->getWaveformPeaks();
            info.playheadPosition = c.grainCloud->getShownPosition();
            info.isPlaying = c.grainCloud->isPlaying();
            info.rangeStart = 0.0f;
            info.rangeEnd = 1.0f;
            return true;
        }

        return false;
    });
}

bool AudioEngine::getStepSequencerInfo (const juce::String& uuid, StepSequencerInfo& info) const
{
    return readChain (uuid, [&info] (const ObjectChain& c)
    {
        if (c.sequencer == nullptr)
            return false;

        info.numSteps = c.sequencer->getNumSteps();
        info.pattern = c.sequencer->getStepPattern();
        info.pitches = c.sequencer->getStepPitches();
        info.currentStep = c.sequencer->getCurrentStep();
        info.isRunning = c.sequencer->isRunning();
        return true;
    });
}

bool AudioEngine::getGranularInfo (const juce::String& uuid, GranularInfo& info) const
{
    return readChain (uuid, [&info] (const ObjectChain& c)
    {
        if (c.grainCloud == nullptr)
            return false;

        info.grains.clear();
        for (const auto& g : c.grainCloud->getGrainSnapshots())
            info.grains.push_back ({ g.position, g.progress, g.gainL, g.gainR });

        info.density = c.grainCloud->getGrainDensity();
        info.position = c.grainCloud->getGrainPosition();
        info.spread = c.grainCloud->getGrainSpread();
        info.isPlaying = c.grainCloud->isPlaying();
        return true;
    });
}
