#pragma once

#include "audio/TransportController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

/** What hosted plug-ins learn of the transport: its tempo, 4/4, whether it plays, and its
    position in samples and in beats. Plug-ins ask inside their process call, on the audio
    thread: every value is read from an atomic, nothing is allocated or waited for. */
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    TransportPlayHead (const TransportController& t, const std::atomic<double>& rate) : transport (t), sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        const double bpm = transport.getTempo();
        const double seconds = transport.getPositionInSeconds();
        const double beats = seconds * bpm / 60.0;
        const double barStart = std::floor (beats / beatsPerBar) * beatsPerBar;

        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { (int) beatsPerBar, 4 });
        info.setIsPlaying (transport.getState() != TransportController::Stopped);
        info.setIsRecording (false);
        info.setIsLooping (false);
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples ((juce::int64) std::llround (seconds * sampleRate.load()));
        info.setPpqPosition (beats);
        info.setPpqPositionOfLastBarStart (barStart);
        info.setBarCount ((juce::int64) (barStart / beatsPerBar));
        return info;
    }

private:
    static constexpr double beatsPerBar = 4.0;

    const TransportController& transport;
    const std::atomic<double>& sampleRate;

    JUCE_DECLARE_NON_COPYABLE (TransportPlayHead)
};
