#pragma once

#include <juce_core/juce_core.h>

/** A fresh home folder for one run of the real application. Its settings send the update check
    to a closed port on this machine, never out to the network. */
struct AppHome
{
    AppHome();
    ~AppHome();

    /** True when the folder and its settings file were written. */
    bool isReady() const { return settings.existsAsFile(); }

    juce::TemporaryFile folder;
    const juce::File home = folder.getFile();
    juce::File settings;
};
