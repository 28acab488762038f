#include "ui/canvas/BackgroundImageLoader.h"

#include "model/ImageDecoder.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Where a decode leaves its result for the message thread. Shared with the jobs, so a job
    that outlives a request (or the loader) still has somewhere harmless to write. */
struct BackgroundImageLoader::Mailbox
{
    juce::CriticalSection lock;
    std::atomic<juce::uint32> latest { 0 }; // the request whose result is wanted
    juce::uint32 finished = 0;              // the last request whose decode ended (under lock)
    std::optional<juce::Image> result;      // its image, until taken (under lock)
    juce::WaitableEvent done { true };
};

class BackgroundImageLoader::DecodeJob : public juce::ThreadPoolJob
{
public:
    DecodeJob (std::shared_ptr<Mailbox> m, juce::uint32 id, juce::String p, int side)
        : juce::ThreadPoolJob ("Background image"), mailbox (std::move (m)), request (id), path (std::move (p)), maxKeptSide (side)
    {
    }

    JobStatus runJob() override
    {
        const auto superseded = [this] { return shouldExit() || mailbox->latest.load() != request; };

        juce::Image image;
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
            image = ImageDecoder::decodeFile (juce::File (path), maxKeptSide, superseded);

        const juce::ScopedLock sl (mailbox->lock);
        if (mailbox->latest.load() == request)
        {
            mailbox->finished = request;
            mailbox->result = image;
            mailbox->done.signal();
        }
        return jobHasFinished;
    }

private:
    const std::shared_ptr<Mailbox> mailbox;
    const juce::uint32 request;
    const juce::String path;
    const int maxKeptSide;
};

//==============================================================================================
BackgroundImageLoader::BackgroundImageLoader (int side)
    : maxKeptSide (juce::jmax (1, side)), mailbox (std::make_shared<Mailbox>()), pool (1, 0, juce::Thread::Priority::low)
{
}

BackgroundImageLoader::~BackgroundImageLoader()
{
    // A running decode stops at its next check, and its result goes nowhere.
    mailbox->latest = mailbox->latest.load() + 1;
    pool.removeAllJobs (true, 10000);
}

void BackgroundImageLoader::request (const juce::String& path)
{
    juce::uint32 id = 0;
    {
        const juce::ScopedLock sl (mailbox->lock);
        id = mailbox->latest.load() + 1;
        mailbox->latest = id;
        mailbox->result.reset();
        mailbox->done.reset();
    }

    // Older jobs see that they are superseded and stop; they are not waited for.
    pool.removeAllJobs (true, 0);
    pool.addJob (new DecodeJob (mailbox, id, path, maxKeptSide), true);
}

std::optional<juce::Image> BackgroundImageLoader::takeResult()
{
    const juce::ScopedLock sl (mailbox->lock);
    if (mailbox->finished != mailbox->latest.load() || ! mailbox->result.has_value())
        return std::nullopt;

    auto image = std::move (mailbox->result);
    mailbox->result.reset();
    return image;
}

bool BackgroundImageLoader::waitUntilDone (int timeoutMs)
{
    return mailbox->done.wait (timeoutMs);
}

int BackgroundImageLoader::maxKeptSideForDisplays()
{
    int side = 0;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        side = juce::jmax (side, juce::roundToInt (juce::jmax (display.totalArea.getWidth(), display.totalArea.getHeight()) * display.scale));

    return side > 0 ? juce::jlimit (1024, 8192, side) : 4096;
}
