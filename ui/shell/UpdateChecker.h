#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** Asks the update endpoint, at most once a day and on its own thread, whether a newer version
    exists, and offers the download page when one does. Every failure is silent. */
class UpdateChecker : private juce::Thread
{
public:
    UpdateChecker();
    ~UpdateChecker() override;

    /** Message thread. Applies the daily throttle on `lastUpdateCheck`, then starts the fetch. */
    void checkForUpdate (juce::PropertiesFile* settings);

    /** True when a full day (86,400,000 ms) has passed from the last check to now; a last
        check in the future never counts as passed. */
    static bool isCheckDue (juce::int64 lastCheckMs, juce::int64 nowMs) noexcept;

    /** True when `latest` names a newer version than `current` (first three dotted parts). */
    static bool isNewerVersion (const juce::String& latest, const juce::String& current);

    static inline const juce::String lastUpdateCheckKey { "lastUpdateCheck" };
    /** The endpoint is a setting so that it can be pointed elsewhere without a rebuild. */
    static inline const juce::String updateEndpointKey { "updateEndpoint" };
    static inline const juce::String defaultUpdateEndpoint { "https://updates.tolvo.app/tolvo/latest-version.json" };

    /** One GET of a small document; empty when it fails, when `shouldStop` says so, when it is not
        read within a few seconds, or past 64 KiB. Any thread. */
    static juce::String fetchDocument (const juce::String& url, const std::function<bool()>& shouldStop);

    /** True for an `https://` address without white space, quotes, backslashes, `$` or
        backquotes: the only kind the alert offers to open. */
    static bool isSafeDownloadUrl (const juce::String& url);

    /** Message thread. The "Update Available" box: "Download" only for a safe address. */
    static void showUpdateAlert (const juce::String& version, const juce::String& url);

    /** The box's answer: 1 ("Download") opens a safe address through xdg-open, anything else
        does nothing. */
    static void handleAlertResult (int result, const juce::String& url);

private:
    void run() override;

    juce::String endpoint { defaultUpdateEndpoint };
};
