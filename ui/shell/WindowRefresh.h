#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The one refresh of all the application's windows.

    On Linux, JUCE flushes each window's repaints from a timer of that window's own, at its
    display's refresh rate. Every firing is a round trip between JUCE's timer thread and the
    message thread (about five thread wake-ups a frame), and on a window where nothing moves
    those wake-ups are most of what it costs. While a WindowRefresh runs, one timer that the
    message loop polls itself (a timerfd) refreshes every window: at each tick it runs the
    attachments (the live displays' frame clock, the input wake-up), then flushes each window's
    repaints as JUCE's own refresh does. The windows' own timers are slowed to once a second,
    where they only back this one up.

    Message thread only. Made before the application's windows (a window takes its timer's rate
    from the displays when it is made) and deleted after them. */
class WindowRefresh
{
public:
    /** The rate the windows' own timers are slowed to. */
    static constexpr double backupRateHz = 1.0;

    WindowRefresh();
    ~WindowRefresh();

    /** The one running now, or null. */
    static WindowRefresh* getRunning() noexcept;

    /** The fastest refresh rate the displays report, or 60 Hz where none reports one (a virtual
        or remote display). */
    double getRateHz() const noexcept { return rateHz; }

    /** One refresh: what the timer does at every tick. */
    void refresh();

    /** Calls back at every refresh of the window `component` is on, while it is on one: from
        the WindowRefresh running when the attachment is made, or else (as juce::VBlankAttachment)
        from the window's own refresh. Once that WindowRefresh is deleted, it calls back no more. */
    class Attachment
    {
    public:
        Attachment (juce::Component& component, std::function<void()> callback);
        ~Attachment();

        bool followsWindowRefresh() const noexcept { return owner != nullptr; }

    private:
        friend class WindowRefresh;

        juce::Component::SafePointer<juce::Component> component;
        std::function<void()> callback;
        WindowRefresh* owner = nullptr;
        std::unique_ptr<juce::VBlankAttachment> blanks;

        JUCE_DECLARE_NON_COPYABLE (Attachment)
    };

private:
    void takeDisplays();
    void setTimerRate();
    void flushWindows();
    void sweep();

    int timerFd = -1;
    double rateHz = 60.0;
    int ticksSinceDisplaysTaken = 0;
    /** What each display reported before it was slowed, to give back. */
    std::vector<std::optional<double>> reportedRates;

    std::vector<Attachment*> attachments;
    bool refreshing = false;

    JUCE_DECLARE_NON_COPYABLE (WindowRefresh)
};
