#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <vector>

/** What the process leaves running when it is to end, and how it ends.

    Whoever cannot close something without waiting for good leaves it here: an output device whose
    thread is stuck in a write, a take whose disk takes nothing of its files. It is closed here once
    it lets go. Made in main, this outlives the application object, and at the very end decides
    once how the process ends: as usual when nothing is left, else at once, since what is left may
    wake at any moment into what exit tears down.

    Message thread while the application runs; the main thread at the end. */
class ProcessEnd
{
public:
    /** One thing left running. Deleting it closes it, and happens only once it has let go. */
    class Remnant
    {
    public:
        virtual ~Remnant() = default;

        /** Whether nothing of it runs any more, so that deleting it waits on nothing. */
        virtual bool hasLetGo() = 0;

        /** At the end, with the process about to go: waits at most `timeoutMs` for what it still
            writes of the user's; false when that did not happen. */
        virtual bool finishWriting (int /*timeoutMs*/) { return true; }
    };

    ProcessEnd() = default;
    ~ProcessEnd();

    void leave (std::unique_ptr<Remnant>);

    /** Closes what of the kind `Kind` has let go (all with Remnant); gives how many of that kind
        are left. */
    template <typename Kind = Remnant>
    int closeWhatLetGo()
    {
        remnants.erase (std::remove_if (remnants.begin(), remnants.end(),
                                        [] (const auto& r) { return dynamic_cast<Kind*> (r.get()) != nullptr && r->hasLetGo(); }),
                        remnants.end());
        return getNumLeft<Kind>();
    }

    template <typename Kind = Remnant>
    int getNumLeft() const
    {
        int n = 0;
        for (const auto& remnant : remnants)
            n += dynamic_cast<const Kind*> (remnant.get()) != nullptr ? 1 : 0;
        return n;
    }

    /** Whether something left of the kind `Kind` is as `is` says. */
    template <typename Kind, typename Predicate>
    bool anyLeft (Predicate is) const
    {
        for (const auto& remnant : remnants)
            if (auto* kind = dynamic_cast<const Kind*> (remnant.get()); kind != nullptr && is (*kind))
                return true;
        return false;
    }

    /** Gives what is left up to `timeoutMs` to write what it still can; false when some of it
        could not. */
    bool waitForWrites (int timeoutMs);

    /** Main thread, at the very end of the process: gives what is left a few seconds to write what
        it still can; with nothing left running, returns `status` to leave main as usual, else
        ends the process at once with it. */
    int end (int status);

    /** How long `end` waits for what is left to finish writing. */
    static constexpr int finishWritingMs = 3000;

private:
    void closeAllThatLetGo();

    std::vector<std::unique_ptr<Remnant>> remnants;

    JUCE_DECLARE_NON_COPYABLE (ProcessEnd)
};
