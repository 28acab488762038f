#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Composition;
class TransportController;

/** The bar below the canvas: play, stop, record, time, recording mode and output mode. */
class TransportBar : public juce::Component
{
public:
    TransportBar (TransportController&, Composition&);
    ~TransportBar() override;

    std::function<void()> onRecordStart;
    std::function<void()> onRecordStop;

    /** Mirrors whether a recording runs; set and cleared by the main component's record flows. */
    bool isRecording = false;

    /** 1 for a stereo mix, 2 for one file per object. */
    int getRecordingMode() const;

    void paint (juce::Graphics&) override;

private:
    TransportController& transport;
    Composition& composition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
};
