#include "ui/shell/DesktopOpener.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
/** The openers that have not ended yet. A process that has ended stays a zombie until its
    parent waits for it: a timer asks each child whether it still runs (a wait that does not
    block, which reaps one that has ended) and lets go of those that ended; it stops when none
    is left. */
class Reaper : private juce::Timer,
               public juce::DeletedAtShutdown
{
public:
    ~Reaper() override { clearSingletonInstance(); }

    void add (std::unique_ptr<juce::ChildProcess> child)
    {
        children.push_back (std::move (child));
        startTimer (intervalMs);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Reaper)

private:
    void timerCallback() override
    {
        children.erase (std::remove_if (children.begin(), children.end(), [] (const auto& c) { return ! c->isRunning(); }),
                        children.end());
        if (children.empty())
            stopTimer();
    }

    static constexpr int intervalMs = 100;
    std::vector<std::unique_ptr<juce::ChildProcess>> children;
};

JUCE_IMPLEMENT_SINGLETON (Reaper)
} // namespace

bool DesktopOpener::open (const juce::String& target)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (target.isEmpty())
        return false;

    // With stream flags 0 the child's output goes nowhere, so a chatty opener can never block on
    // a full pipe.
    auto child = std::make_unique<juce::ChildProcess>();
    if (! child->start (juce::StringArray { "xdg-open", target }, 0))
        return false;

    Reaper::getInstance()->add (std::move (child));
    return true;
}
