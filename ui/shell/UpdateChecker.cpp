#include "ui/shell/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr juce::int64 oneDayMs = 86400000;
constexpr int fetchTimeoutMs = 4000; // leaves the thread able to end inside the 5 s shut-down wait
const juce::String currentVersion { TOLVO_VERSION };

void showUpdateAlert (const juce::String& version, const juce::String& url)
{
    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::InfoIcon, "Update Available",
        "Tolvo " + version + " is available. You're running version " + currentVersion + ".",
        "Download", "Later", nullptr,
        juce::ModalCallbackFunction::create ([url] (int result)
                                             {
                                                 if (result == 1)
                                                     juce::URL (url).launchInDefaultBrowser();
                                             }));
}
} // namespace

UpdateChecker::UpdateChecker() : juce::Thread ("UpdateChecker") {}

UpdateChecker::~UpdateChecker()
{
    stopThread (5000);
}

void UpdateChecker::checkForUpdate (juce::PropertiesFile* settings)
{
    if (isThreadRunning())
        return;

    if (settings != nullptr)
    {
        const auto last = settings->getValue (lastUpdateCheckKey, "0").getLargeIntValue();
        const auto now = juce::Time::currentTimeMillis();
        if (now - last <= oneDayMs - 1)
            return;

        // Stored before any network access, so a failed fetch still counts as the day's check.
        settings->setValue (lastUpdateCheckKey, juce::String (now));
        settings->saveIfNeeded();
        endpoint = settings->getValue (updateEndpointKey, defaultUpdateEndpoint);
    }

    startThread (juce::Thread::Priority::low);
}

bool UpdateChecker::isNewerVersion (const juce::String& latest, const juce::String& current)
{
    auto parts = [] (const juce::String& v)
    {
        juce::StringArray p;
        if (v.isNotEmpty())
            p.addTokens (v, ".", {});
        return p;
    };

    const auto a = parts (latest), b = parts (current);
    for (int i = 0; i < 3; ++i)
    {
        const int x = a[i].getIntValue(), y = b[i].getIntValue();
        if (x != y)
            return x > y;
    }
    return false;
}

void UpdateChecker::run()
{
    juce::String text;
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (fetchTimeoutMs);
    if (auto stream = juce::URL (endpoint).createInputStream (options))
        text = stream->readEntireStreamAsString();

    if (threadShouldExit() || text.isEmpty())
        return;

    const auto json = juce::JSON::parse (text);
    if (! json.isObject())
        return;

    const auto version = json.getProperty ("version", {}).toString();
    const auto url = json.getProperty ("url", {}).toString();

    if (version.isNotEmpty() && isNewerVersion (version, currentVersion))
        juce::MessageManager::callAsync ([version, url] { showUpdateAlert (version, url); });
}
