#include "ui/shell/UpdateChecker.h"

#include "model/JsonReader.h"
#include "ui/shell/DesktopOpener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr juce::int64 oneDayMs = 86400000;
// Connecting gets half the budget; JUCE's curl stream also gives up a transfer that stalls for
// that long, and the body is read in small pieces against the whole budget, so a slow or endless
// answer ends well inside the 5 s shut-down wait.
constexpr int fetchBudgetMs = 3000;
constexpr int maxDocumentBytes = 64 * 1024;
const juce::String currentVersion { TOLVO_VERSION };

} // namespace

bool UpdateChecker::isSafeDownloadUrl (const juce::String& url)
{
    // The address comes from the network: only a plain https address, with nothing a shell or
    // an opener could read as anything but text.
    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7f || juce::CharacterFunctions::isWhitespace (*p))
            return false;

    return url.startsWith ("https://") && url.length() > 8 && ! url.containsAnyOf ("\"'\\$`");
}

void UpdateChecker::handleAlertResult (int result, const juce::String& url)
{
    if (result == 1 && isSafeDownloadUrl (url))
        DesktopOpener::open (url);
}

void UpdateChecker::showUpdateAlert (const juce::String& version, const juce::String& url)
{
    const auto message = "Tolvo " + version + " is available. You're running version " + currentVersion + ".";
    const auto onResult = juce::ModalCallbackFunction::create ([url] (int result) { handleAlertResult (result, url); });

    // Without a safe address there is nothing to download: the box only tells of the version.
    if (isSafeDownloadUrl (url))
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, "Update Available", message, "Download",
                                            "Later", nullptr, onResult);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Update Available", message, "Later");
}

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
        if (! isCheckDue (last, now))
            return;

        // Stored before any network access, so a failed fetch still counts as the day's check.
        settings->setValue (lastUpdateCheckKey, juce::String (now));
        settings->saveIfNeeded();
        endpoint = settings->getValue (updateEndpointKey, defaultUpdateEndpoint);
    }

    startThread (juce::Thread::Priority::low);
}

bool UpdateChecker::isCheckDue (juce::int64 lastCheckMs, juce::int64 nowMs) noexcept
{
    return nowMs - lastCheckMs > oneDayMs - 1;
}

bool UpdateChecker::isNewerVersion (const juce::String& latest, const juce::String& current)
{
    auto parts = [] (const juce::String& v) {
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

juce::String UpdateChecker::fetchDocument (const juce::String& url, const std::function<bool()>& shouldStop)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) fetchBudgetMs;
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (fetchBudgetMs / 2);

    auto stream = juce::URL (url).createInputStream (options);
    if (stream == nullptr)
        return {};

    // JUCE's read returns only once it has every byte asked for, however slowly they come, and
    // the stream keeps a transfer going down to 100 bytes a second: asked for 16 at a time, the
    // loop looks at the stop and the time at least every 0.16 s.
    juce::MemoryOutputStream body;
    char buffer[16];
    while (! stream->isExhausted())
    {
        // Stopped, out of time or too long: no document.
        if (shouldStop() || juce::Time::getMillisecondCounter() >= deadline || body.getDataSize() > (size_t) maxDocumentBytes)
            return {};

        const auto numRead = stream->read (buffer, (int) sizeof (buffer));
        if (numRead <= 0)
            break;
        body.write (buffer, (size_t) numRead);
    }

    return body.toUTF8();
}

void UpdateChecker::run()
{
    const auto text = fetchDocument (endpoint, [this] { return threadShouldExit(); });

    if (threadShouldExit() || text.isEmpty())
        return;

    // The text comes from the network: read it with the reader that stays inside its text.
    const auto json = JsonReader::parse (text, 32);
    if (! json.isObject())
        return;

    const auto version = json.getProperty ("version", {}).toString();
    const auto url = json.getProperty ("url", {}).toString();

    if (version.isNotEmpty() && isNewerVersion (version, currentVersion))
        juce::MessageManager::callAsync ([version, url] { showUpdateAlert (version, url); });
}
