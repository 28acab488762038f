/*
 * Turns one macro list of names into two things that always match: a constant identifier for each
 * name and a table of pointers to them all. The list takes a macro X and applies it to each name,
 * so it is expanded once with a macro that declares and once with one that takes an address. A
 * name added to the list therefore appears in both, and one entered twice does not compile, as it
 * would define the same constant again.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Every node type and property name of the document.

    The list is written once; each identifier is declared from its own name, so the text of a
    key and its name in the code cannot drift apart. */
// clang-format off
#define TOLVO_DOCUMENT_KEYS(X) \
    X (composition) X (name) X (tempo) X (sampleRate) X (spaces) X (resetOnPlay) X (outputMode) \
    X (space) X (objects) X (colour) X (duration) X (backgroundImage) X (backgroundOpacity) \
    X (backgroundFitMode) X (spaceObject) X (uuid) X (type) X (posX) X (posY) X (posZ) \
    X (gain) X (muted) X (soloed) X (audioFile) X (loopStart) X (loopEnd) X (playbackRate) \
    X (looping) X (numSteps) X (stepPattern) X (seqLoopMode) X (seqTempo) X (sampleStart) \
    X (sampleEnd) X (seqAttack) X (seqDecay) X (stepPitches) X (seqOctaveTranspose) X (grainSize) \
    X (grainDensity) X (grainSpread) X (grainPitch) X (grainPosition) X (grainSpeed) X (grainEnvelope) \
    X (linkedPathUUID) X (pathSpeed) X (pathDirection) X (pathLooping) X (pathFollowing) \
    X (spatialPan) X (spatialFilter) X (spatialVolume) X (gravity) X (gravRecvPosX) X (gravRecvPosY) \
    X (gravRecvPosZ) X (gravRecvGain) X (gravRecvPlaybackRate) X (gravRecvLoopStart) X (gravRecvLoopEnd) \
    X (gravRecvSeqTempo) X (gravRecvSampleStart) X (gravRecvSampleEnd) X (gravRecvSeqAttack) \
    X (gravRecvSeqDecay) X (gravRecvGrainPosition) X (gravRecvGrainSpread) X (gravRecvGrainDensity) \
    X (gravRecvGrainSpeed) X (gravRecvGrainSize) X (gravRecvGrainPitch) X (ambiAzimuth) \
    X (ambiElevation) X (ambiDistance) X (gravRecvAmbiAzimuth) X (gravRecvAmbiElevation) \
    X (gravRecvAmbiDistance) X (scaleName) X (rootNote) X (midiOutCCX) X (midiOutCCY) \
    X (midiOutCCZ) X (midiOutDevice) X (pathPoint) X (pathPointIndex) X (axisBinding) \
    X (bindParam) X (bindAxis) X (lfo) X (lfoTarget) X (lfoRate) X (lfoDepth) X (lfoShape) \
    X (lfoPhase) X (lfoOffset) X (lfoSlew) X (midiCCMapping) X (midiParam) X (midiCC) \
    X (midiChannel) X (fxChain) X (effect) X (effectType) X (enabled) X (mix) X (fxSlotUuid) \
    X (delayTime) X (feedback) X (roomSize) X (damping) X (chorusRate) X (chorusDepth) \
    X (drive) X (gravRecvDelayTime) X (gravRecvFeedback) X (gravRecvMix) X (gravRecvRoomSize) \
    X (gravRecvDamping) X (gravRecvChorusRate) X (gravRecvChorusDepth) X (gravRecvDrive) \
    X (pluginId) X (pluginName) X (pluginState) X (exposedParams) X (exposedParam) X (paramIndex) \
    X (paramName) X (paramMin) X (paramMax) X (paramDefault) X (paramValue) X (gravRecvMode) \
    X (automationPath) X (keyframe) X (time) X (curveType) X (stepSequencer) X (granular) \
    X (parameter1) X (parameter2) X (parameter3) X (parameter4) X (spatialReverb) X (value) \
    X (targetParam) X (scale) X (intervals) X (arrangement) X (clip) X (spaceIndex) X (startTime) \
    X (clipDuration)
// clang-format on

namespace IDs
{
// #name makes the text from the name itself, so X (posX) becomes an identifier called posX holding
// "posX". Renaming an entry also changes the key that documents are saved and read under. inline
// gives every source file the same object.
#define TOLVO_DECLARE_ID(name) inline const juce::Identifier name { #name };
TOLVO_DOCUMENT_KEYS (TOLVO_DECLARE_ID)
#undef TOLVO_DECLARE_ID

/** The whole table, in declaration order. */
inline const auto& allKeys()
{
#define TOLVO_LIST_ID(name) &name,
    // Each entry ends in a comma, which the braces also accept after the last, and std::array
    // takes its size from the list. The pointers refer to the constants above, so the table holds
    // no copies.
    static const std::array table { TOLVO_DOCUMENT_KEYS (TOLVO_LIST_ID) };
#undef TOLVO_LIST_ID
    return table;
}
} // namespace IDs
