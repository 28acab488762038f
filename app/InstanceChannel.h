#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Carries a second start's command line to the running instance of the same user, which JUCE's
    Linux message layer does not do: a Unix-domain socket in the user's settings folder, next to
    the instance lock. The socket is private to its user (mode 0600), and each end checks that
    the other belongs to the same user before it reads or sends anything. */
class InstanceChannel : private juce::Thread
{
public:
    /** The running instance (the lock holder): listens at `socketFile`, replacing a socket left
        by an instance that ended without cleaning up. Each message that arrives is handed to
        `onMessage` on the message thread, never after this object is gone. */
    InstanceChannel (const juce::File& socketFile, std::function<void (const juce::String&)> onMessage);
    ~InstanceChannel() override;

    /** False when the socket could not be set up (an unusable path, say): second starts then
        simply end, as they would without a channel. */
    bool isListening() const noexcept { return listener >= 0; }

    /** A second start: hands `message` to the instance listening at `socketFile`. False when no
        instance of this user answers within the time given. */
    static bool send (const juce::File& socketFile, const juce::String& message, int timeoutMs = 2000);

    /** The longest message that is passed on; longer ones are cut. */
    static constexpr int maxMessageBytes = 65536;

private:
    void run() override;
    void serve (int connection);

    const juce::File socketFile;
    const std::shared_ptr<std::function<void (const juce::String&)>> deliver;
    int listener = -1;
    int wakePipe[2] { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE (InstanceChannel)
};
