#pragma once

#include <juce_core/juce_core.h>

/** The lines written to the log while it exists. */
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::Logger* const previous = juce::Logger::getCurrentLogger();
    juce::StringArray lines;
};
