#include "app/QuendoApplication.h"

void QuendoApplication::runPluginScanWorker (const juce::StringArray&)
{
    // Scanning is not available in this build: report failure without touching any settings.
    setApplicationReturnValue (1);
    quit();
}
