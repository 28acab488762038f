// The display connection and the window system, as JUCE keeps them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/shell/WindowRefresh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <sys/timerfd.h>
#include <unistd.h>

namespace
{
WindowRefresh* running = nullptr;

constexpr double rateWhereNoneReported = 60.0;

juce::Array<juce::Displays::Display>& desktopDisplays()
{
    // The desktop's display list is its own, changeable object; JUCE only hands out a const view.
    return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays;
}
} // namespace

WindowRefresh::WindowRefresh()
{
    jassert (running == nullptr);

    timerFd = ::timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd < 0)
        return; // the windows keep their own refresh

    takeDisplays();
    setTimerRate();
    juce::LinuxEventLoop::registerFdCallback (timerFd, [this] (int fd) {
        std::uint64_t expirations = 0;
        // Ticks missed while the loop was busy are not made up: one refresh shows the latest.
        if (::read (fd, &expirations, sizeof expirations) == (ssize_t) sizeof expirations)
            refresh();
    });
    running = this;
}

WindowRefresh::~WindowRefresh()
{
    if (running == this)
        running = nullptr;

    for (auto* attachment : attachments)
        if (attachment != nullptr)
            attachment->owner = nullptr;

    if (timerFd >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (timerFd);
        ::close (timerFd);

        // What the displays reported, for windows made from now on.
        auto& displays = desktopDisplays();
        for (int i = 0; i < displays.size() && i < (int) reportedRates.size(); ++i)
            if (displays.getReference (i).verticalFrequencyHz == backupRateHz)
                displays.getReference (i).verticalFrequencyHz = reportedRates[(size_t) i];
    }
}

WindowRefresh* WindowRefresh::getRunning() noexcept
{
    return running;
}

void WindowRefresh::takeDisplays()
{
    // A rate other than the backup one is a display JUCE has (again) read from the system.
    auto& displays = desktopDisplays();
    reportedRates.resize ((size_t) displays.size());
    for (int i = 0; i < displays.size(); ++i)
    {
        auto& rate = displays.getReference (i).verticalFrequencyHz;
        if (rate != backupRateHz)
        {
            reportedRates[(size_t) i] = rate;
            rate = backupRateHz;
        }
    }

    double fastest = 0.0;
    for (const auto& reported : reportedRates)
        if (reported.has_value() && *reported >= 1.0 && std::isfinite (*reported)) // not none, zero or not a number
            fastest = std::max (fastest, *reported);
    const double newRate = fastest > 0.0 ? fastest : rateWhereNoneReported;

    if (newRate != rateHz)
    {
        rateHz = newRate;
        setTimerRate();
    }
}

void WindowRefresh::setTimerRate()
{
    if (timerFd < 0)
        return;

    const auto periodNs = (long) std::llround (1.0e9 / rateHz);
    itimerspec period {};
    period.it_interval.tv_sec = periodNs / 1000000000L;
    period.it_interval.tv_nsec = periodNs % 1000000000L;
    period.it_value = period.it_interval;
    ::timerfd_settime (timerFd, 0, &period, nullptr);
}

void WindowRefresh::refresh()
{
    // JUCE reads the displays again when they change (a monitor plugged in, a mode changed).
    if (++ticksSinceDisplaysTaken >= (int) rateHz)
    {
        ticksSinceDisplaysTaken = 0;
        takeDisplays();
    }

    // By index, up to the count at the start: a callback may make or delete attachments.
    refreshing = true;
    for (size_t i = 0, n = attachments.size(); i < n; ++i)
        if (auto* attachment = attachments[i]; attachment != nullptr)
            if (auto* component = attachment->component.getComponent(); component != nullptr && component->getPeer() != nullptr)
                attachment->callback();
    refreshing = false;
    sweep();

    flushWindows();
}

void WindowRefresh::flushWindows()
{
    // As each window's own refresh does: the completions of earlier flushes that have arrived are
    // taken first, and a window whose last flush the server has not finished is left for the next.
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);
        if (peer == nullptr)
            continue;

        const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        if (system != nullptr && window != 0)
        {
            system->processPendingPaintsForWindow (window);
            if (system->getNumPaintsPendingForWindow (window) > 0)
                continue;
        }
        peer->performAnyPendingRepaintsNow();
    }
}

void WindowRefresh::sweep()
{
    attachments.erase (std::remove (attachments.begin(), attachments.end(), nullptr), attachments.end());
}

//==============================================================================================
WindowRefresh::Attachment::Attachment (juce::Component& c, std::function<void()> cb)
    : component (&c),
      callback (std::move (cb)),
      owner (getRunning())
{
    if (owner != nullptr)
        owner->attachments.push_back (this);
    else
        blanks = std::make_unique<juce::VBlankAttachment> (&c, callback);
}

WindowRefresh::Attachment::~Attachment()
{
    if (owner == nullptr)
        return;

    std::replace (owner->attachments.begin(), owner->attachments.end(), this, (Attachment*) nullptr);
    // During a refresh the emptied entries are swept once every callback has returned.
    if (! owner->refreshing)
        owner->sweep();
}
