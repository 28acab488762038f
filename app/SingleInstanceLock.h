#pragma once

#include <juce_core/juce_core.h>

/** Keeps one running application per user: an exclusive lock on a file in a folder of the user's
    own, held for the lifetime of this object. Another user's instance uses another folder, so it
    neither blocks this one nor is blocked by it. */
class SingleInstanceLock
{
public:
    /** Tries to take the lock named `name` in `folder` (created when missing); never waits. */
    SingleInstanceLock (const juce::File& folder, const juce::String& name);
    ~SingleInstanceLock();

    /** True when this object holds the lock: no other instance of this user runs. */
    bool isHeld() const noexcept { return handle >= 0; }

private:
    int handle = -1;

    JUCE_DECLARE_NON_COPYABLE (SingleInstanceLock)
};
