/*
 * Tests UpdateChecker from its separate decisions (version order, address check, day limit) up to
 * a whole check that ends in an alert window. LoopbackServer answers on a thread of its own, so
 * fetches use a real HTTP connection without leaving the machine. For the whole check,
 * TempSettings puts the server's address into a settings file, the checker takes it from there,
 * and the test pumps messages until the alert opens. Wherever a server is used it is made first
 * and outlives the fetch, because the address contains its port.
 */
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "ui/shell/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

TEST (UpdateChecker, NewerVersionComparesTheFirstThreePartsAsNumbers)
{
    const struct
    {
        const char* latest;
        const char* current;
        bool newer;
    } cases[] {
        { "1.0.1", "1.0.0", true },
        { "1.10.0", "1.9.0", true }, // numbers, not text
        { "2", "1.9.9", true },
        { "1.0.0", "1.0.0", false },
        { "0.9.9", "1.0.0", false },
        { "1.0", "1.0.0", false },     // a missing part counts as 0
        { "1.0.0.7", "1.0.0", false }, // a fourth part is not looked at
        { "", "1.0.0", false },
        { "garbage", "1.0.0", false },
    };

    // The first part that differs decides: "1.10.0" beats "1.9.0" because 10 is above 9, and "2"
    // beats "1.9.9" whatever follows. Equal versions are not newer.
    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::isNewerVersion (c.latest, c.current), c.newer) << c.latest << " vs " << c.current;
}

namespace
{
/** A one-connection HTTP server on loopback that answers with a body, optionally dribbling it
    out forever: a byte every 5 ms, faster than the 100 bytes a second below which JUCE's stream
    gives up a transfer by itself. */
class LoopbackServer : private juce::Thread
{
public:
    LoopbackServer (juce::String bodyToSend, bool endless)
        : juce::Thread ("LoopbackServer"), body (std::move (bodyToSend)), neverEnds (endless)
    {
        // Port 0 lets the system choose a free port. The listener is bound before the thread
        // starts, so url() has the real port once the constructor returns.
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LoopbackServer() override
    {
        // The exit flag goes first: closing the listener then wakes a thread waiting for a
        // connection, which gets null, sees the flag and leaves run(). The thread must end before
        // the members it uses are destroyed.
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    juce::String url() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/tolvo/latest-version.json"; }

    int getNumRequests() const noexcept { return numRequests.load(); }

private:
    void run() override
    {
        while (! threadShouldExit())
            serveOne();
    }

    void serveOne()
    {
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        if (client == nullptr)
            return;
        ++numRequests;

        char request[2048];
        // The request is not looked at, so any path gets the same answer. The false means not to
        // wait for a full buffer, which a short request would never fill.
        client->read (request, (int) sizeof (request), false);

        // The endless answer has no Content-Length, so only closing the connection would mark its
        // end. The length counts UTF-8 bytes, not characters, to match what is written below.
        const juce::String head = neverEnds ? "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n"
                                            : "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                                  + juce::String ((int) body.getNumBytesAsUTF8()) + "\r\n\r\n";
        client->write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
        client->write (body.toRawUTF8(), (int) body.getNumBytesAsUTF8());

        // Sends at most 200 bytes a second. It stops on the exit flag, or when the client has gone
        // and the write no longer returns 1.
        while (neverEnds && ! threadShouldExit() && client->write (" ", 1) == 1)
            sleep (5);
    }

    juce::StreamingSocket listener;
    juce::String body;
    bool neverEnds;
    // Raised on the server thread and read on the test's thread, hence atomic.
    std::atomic<int> numRequests { 0 };
};
} // namespace

TEST (UpdateChecker, FetchReadsADocumentAndEndsInsideTheShutDownWait)
{
    const juce::String document (R"({"version": "2.0.0", "url": "https://example.invalid/download"})");
    {
        LoopbackServer server (document, false);
        EXPECT_EQ (UpdateChecker::fetchDocument (server.url(), [] { return false; }), document);
    }
    {
        LoopbackServer server (document, true);
        const auto start = juce::Time::getMillisecondCounter();
        // The whole document arrives first and only spaces follow, so an empty result shows that
        // text already received is dropped when the answer does not end.
        EXPECT_TRUE (UpdateChecker::fetchDocument (server.url(), [] { return false; }).isEmpty()) << "an answer that never ends is no document";
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 4500u) << "the fetch must end inside the shut-down wait";
    }
    {
        LoopbackServer server (document, true);
        EXPECT_TRUE (UpdateChecker::fetchDocument (server.url(), [] { return true; }).isEmpty()) << "a stop gives no document";
    }
}

TEST (UpdateChecker, DownloadOnlyForAPlainHttpsAddress)
{
    const struct
    {
        const char* url;
        bool safe;
    } cases[] {
        { "https://tolvo.app/download?v=1.2.0&os=linux#top", true },
        { "http://tolvo.app/download", false },
        { "https://", false },
        { "file:///etc/passwd", false },
        { "https://x/$(touch /tmp/f)", false },
        { "https://x/`id`", false },
        { "https://x/a b", false },
        { "https://x/a\tb", false },
        { "https://x/a\nb", false },
        { "https://x/\"quoted\"", false },
        { "https://x/'quoted'", false },
        { "https://x/a\\b", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::isSafeDownloadUrl (c.url), c.safe) << c.url;
}

namespace
{
juce::AlertWindow* findAlert()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return alert;
    return nullptr;
}

/** A settings file of its own, pointing the checker at a loopback server. */
struct TempSettings
{
    explicit TempSettings (const juce::String& endpoint)
    {
        settings.setValue (UpdateChecker::updateEndpointKey, endpoint);
    }
    ~TempSettings() { file.deleteFile(); }

    // Must stay above settings: members are built in declaration order, and settings is built from
    // this file.
    juce::File file { juce::File::createTempFile ("settings") };
    juce::PropertiesFile settings { file, juce::PropertiesFile::Options() };
};
} // namespace

TEST (GuiUpdateCheck, AlertOncePerDayAndDownloadOnlyForASafeAddress)
{
    const struct
    {
        const char* url;
        int buttons;
    } cases[] {
        { "https://tolvo.app/download", 2 }, // "Download" and "Later"
        { "https://x/$(touch /tmp/f)", 1 },  // "Later" only
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        // JSON::toString adds the quotes and any escapes the address needs to be a JSON string.
        LoopbackServer server ("{\"version\": \"1.2.0\", \"url\": " + juce::JSON::toString (juce::String (c.url)) + "}", false);
        TempSettings temp (server.url());
        {
            UpdateChecker checker;
            checker.checkForUpdate (&temp.settings);
            // An ASSERT, because the alert is dereferenced below.
            ASSERT_TRUE (pumpMessagesUntil ([] { return findAlert() != nullptr; }, 5000));
            auto* alert = findAlert();
            EXPECT_EQ (alert->getNumButtons(), c.buttons);
            EXPECT_EQ (alert->getName(), "Update Available");
            alert->triggerButtonClick ("Later");
            pumpMessagesUntil ([] { return findAlert() == nullptr; }, 2000);

            // A second check the same day fetches nothing.
            EXPECT_TRUE (temp.settings.getValue (UpdateChecker::lastUpdateCheckKey).getLargeIntValue() > 0);
            checker.checkForUpdate (&temp.settings);
            // Gives an unwanted second fetch or alert time to show up before the counts are read.
            pumpMessagesFor (300);
            EXPECT_EQ (server.getNumRequests(), 1);
            EXPECT_EQ (findAlert(), nullptr);
        }
    }
}

TEST (UpdateChecker, ADayIs86400000Milliseconds)
{
    constexpr juce::int64 now = 1700000000000;
    const struct
    {
        juce::int64 ago;
        bool due;
    } cases[] {
        { 86399999, false }, // less than a full day
        { 86400000, true },  // a full day
        { 0, false },
        { -5000, false }, // a check stored in the future
        { now, true },    // never checked: stored as 0
    };
    // The stored time is now - ago, so -5000 puts it 5000 ms ahead; the time passed is then
    // negative, below the 86400000 ms (24 * 60 * 60 * 1000) of a day.
    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::isCheckDue (now - c.ago, now), c.due) << c.ago << " ms ago";

    // Through the settings: a day less a second ago nothing starts and nothing is written; a day
    // and a second ago the check runs and stores its start.
    for (const auto& [ago, runs] : { std::pair<juce::int64, bool> { 86399000, false }, { 86401000, true } })
    {
        SCOPED_TRACE (ago);
        const auto file = juce::File::createTempFile ("settings");
        {
            juce::PropertiesFile settings (file, juce::PropertiesFile::Options());
            settings.setValue (UpdateChecker::updateEndpointKey, "https://127.0.0.1:9/tolvo/latest-version.json");
            // The clock is read again inside the check, so the cases keep a second away from the
            // limit: 86399000 ms plus a few more is still under a day.
            const auto stored = juce::String (juce::Time::currentTimeMillis() - ago);
            settings.setValue (UpdateChecker::lastUpdateCheckKey, stored);
            UpdateChecker checker;
            checker.checkForUpdate (&settings);
            // Read straight after the call with no messages pumped, so the start time must be
            // stored before checkForUpdate returns, whatever the fetch gives later.
            EXPECT_EQ (settings.getValue (UpdateChecker::lastUpdateCheckKey) != stored, runs);
        }
        // Comes after the inner block, as a PropertiesFile can save pending changes in its
        // destructor and would put the file back.
        file.deleteFile();
    }
}
