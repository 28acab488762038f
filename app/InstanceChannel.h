#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Carries a second start's command line to the running instance of the same user, which JUCE's
    Linux message layer does not do: a Unix-domain socket in the user's settings folder, next to
    the instance lock. The socket is private to its user (mode 0600), and each end checks that
    the other belongs to the same user before it reads or sends anything. A socket path too long
    for a socket address (a long home folder) is replaced by a short one in a folder that only
    this user can reach. */
class InstanceChannel : private juce::Thread
{
public:
    /** The running instance (the lock holder): listens at `socketFile`. Whatever this user left
        at that path (a socket of an instance that ended without cleaning up, a file, a link) is
        replaced; an entry of another user is left alone. When it cannot listen it says why in
        one log line. Each message that arrives is handed to `onMessage` on the message thread,
        never after this object is gone. */
    InstanceChannel (const juce::File& socketFile, std::function<void (const juce::String&)> onMessage,
                     const juce::File& shortFolder = getShortFolder());
    ~InstanceChannel() override;

    /** False when the socket could not be set up (an unusable path, say): second starts then
        simply end, as they would without a channel. */
    bool isListening() const noexcept { return listener >= 0; }

    /** A second start: hands `message` to the instance listening at `socketFile`. False when no
        instance of this user answers within the time given, or at once when what lies at the
        path is another user's and so will never be this user's instance. Nothing is sent
        through a link or to a socket of another user. */
    static bool send (const juce::File& socketFile, const juce::String& message, int timeoutMs = 2000,
                      const juce::File& shortFolder = getShortFolder());

    /** Where a socket goes whose own path is too long: "/tmp/tolvo-<uid>", created with mode 0700
        and used only while it is a folder of this user's that nobody else can reach. Not taken
        from the environment, so every start of the user agrees on it. */
    static juce::File getShortFolder();

    /** The path the socket for `socketFile` has: `socketFile` itself, or, when that does not fit
        a socket address, a name made from it in `shortFolder` (one per home folder). */
    static juce::File getSocketPath (const juce::File& socketFile, const juce::File& shortFolder);

    /** The longest message that is passed on; longer ones are cut. */
    static constexpr int maxMessageBytes = 65536;

private:
    /** Sets up the listening socket at `socketFile` (in `shortFolder` when that is set); empty
        on success, else what stood in the way, naming the path. */
    juce::String bindListener (const juce::File& shortFolder, int& fd) const;
    void run() override;
    void serve (int connection);

    const juce::File socketFile;
    const std::shared_ptr<std::function<void (const juce::String&)>> deliver;
    int listener = -1;
    int wakePipe[2] { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE (InstanceChannel)
};
