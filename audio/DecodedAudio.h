#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A whole decoded audio file in the form a source plays it. Read-only once made: every object
    that names the same file holds the same one. */
struct DecodedAudio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 44100.0;
};
