#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>
#include <optional>

/** Decodes the canvas's background image on a thread of its own, so that no image, however
    large or slow to decode, holds up the window. Only the latest request counts: a new one
    stops the decode still running for an older one, whose result is dropped, and so is any
    result still pending when the loader goes. The owner collects the result on the message
    thread (its timer polls); nothing is posted to it. */
class BackgroundImageLoader
{
public:
    /** Images are kept with their longer side at most maxKeptSide. */
    explicit BackgroundImageLoader (int maxKeptSide);
    ~BackgroundImageLoader();

    /** Message thread: starts decoding the image file at this path (an empty path asks for no
        image), dropping whatever an earlier request would still give. */
    void request (const juce::String& path);

    /** Message thread: the decoded image of the latest request (invalid when the file is no
        image that can be shown), once, when its decode has finished; nothing before. */
    std::optional<juce::Image> takeResult();

    /** Waits up to the time-out for the latest request's decode to finish (tests). */
    bool waitUntilDone (int timeoutMs);

    int getMaxKeptSide() const noexcept { return maxKeptSide; }

    /** The longest side worth keeping on this machine: the largest display's, in physical
        pixels, within 1024..8192; 4096 when no display is known. */
    static int maxKeptSideForDisplays();

private:
    struct Mailbox;
    class DecodeJob;

    const int maxKeptSide;
    std::shared_ptr<Mailbox> mailbox;
    juce::ThreadPool pool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundImageLoader)
};
