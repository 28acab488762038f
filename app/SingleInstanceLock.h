#pragma once

#include <juce_core/juce_core.h>

/** Keeps one running application per user: an exclusive lock on a file in a folder of the user's
    own, held for the lifetime of this object. Another user's instance uses another folder, so it
    neither blocks this one nor is blocked by it. */
class SingleInstanceLock
{
public:
    enum class State
    {
        held,          // this object holds the lock: no other instance of this user runs
        heldByAnother, // another process holds it: this user's instance runs already
        failed         // the lock file could not be used at all, so nothing is known
    };

    /** Tries to take the lock named `name` in `folder` (created when missing); never waits. */
    SingleInstanceLock (const juce::File& folder, const juce::String& name);
    ~SingleInstanceLock();

    State getState() const noexcept { return state; }
    bool isHeld() const noexcept { return state == State::held; }

    /** When the state is `failed`: the path that could not be used and why, in words. */
    const juce::File& getFailedPath() const noexcept { return failedPath; }
    const juce::String& getFailureReason() const noexcept { return failureReason; }

private:
    void fail (const juce::File& path, const juce::String& reason);

    State state = State::failed;
    int handle = -1;
    juce::File failedPath;
    juce::String failureReason;

    JUCE_DECLARE_NON_COPYABLE (SingleInstanceLock)
};
