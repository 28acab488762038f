#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>

/** Finds out, off the message thread, which image files cannot be shown: each is decoded whole
    as the canvas would decode it (at the smallest size: the picture is not kept), so a file
    with a good header and damaged data is found as surely as one that is missing or is no
    image at all. What each check finds is kept by path, for the views that name the file.

    Message thread only, apart from its one worker thread; results come back as posted calls,
    and none arrives once the check is gone. */
class ImageFileCheck
{
public:
    ImageFileCheck();
    ~ImageFileCheck();

    using Done = std::function<void (const juce::StringArray& unreadable)>;

    /** Decodes the files at these paths on the worker; then, on the message thread, keeps what
        was found for each path, calls `done` (when set) with the paths that could not be read
        in the order given, and then `onChecked`. Earlier checks still running go on. */
    void check (const juce::StringArray& paths, Done done);

    /** True when the latest finished check of this path found it unreadable; false for a path
        never checked. */
    bool isUnreadable (const juce::String& path) const;

    /** True while a check has not yet delivered its results. */
    bool isChecking() const noexcept { return pending > 0; }

    /** Called on the message thread after each check's results are kept. */
    std::function<void()> onChecked;

private:
    class Job;

    void deliver (const juce::StringArray& paths, const juce::Array<bool>& readable, const Done&);

    std::map<juce::String, bool> unreadable;
    int pending = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    juce::ThreadPool pool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageFileCheck)
};
