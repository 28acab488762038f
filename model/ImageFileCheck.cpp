/*
 * Finds out which image files fail to decode, on a single low-priority background thread. check()
 * queues a Job, which tries each path in turn and posts its results to the message thread, where
 * deliver() records them and calls back. The job itself leaves the stored results and the pending
 * count alone.
 */
#include "model/ImageFileCheck.h"

#include "model/ImageDecoder.h"

class ImageFileCheck::Job : public juce::ThreadPoolJob
{
public:
    Job (ImageFileCheck& c, juce::StringArray p, Done d)
        : juce::ThreadPoolJob ("Image check"), check (c), token (c.alive), paths (std::move (p)), done (std::move (d))
    {
    }

    JobStatus runJob() override
    {
        juce::Array<bool> readable;
        for (const auto& path : paths)
        {
            // Only whether it decodes matters: the smallest kept size costs least.
            const auto stop = [this] { return shouldExit(); };
            readable.add (juce::File::isAbsolutePath (path) && ImageDecoder::decodeFile (juce::File (path), 1, stop).isValid());
            if (shouldExit())
                return jobHasFinished; // the check is going: nobody waits for the answer
        }

        // Captures copies, since the pool may delete the job before this runs. The raw owner
        // pointer is used only after the token shows it still exists, which holds only if the
        // owner is destroyed on the message thread.
        juce::MessageManager::callAsync ([owner = &check, token = token, paths = paths, readable, done = done] {
            if (! token.expired())
                owner->deliver (paths, readable, done);
        });
        return jobHasFinished;
    }

private:
    ImageFileCheck& check;
    const std::weak_ptr<bool> token;
    const juce::StringArray paths;
    const Done done;
};

//==============================================================================================
ImageFileCheck::ImageFileCheck()
    : pool (1, 0, juce::Thread::Priority::low)
{
}

ImageFileCheck::~ImageFileCheck()
{
    // Posted results find the token gone; a decode still running stops at its next check.
    alive.reset();
    // Jobs hold a reference to this object, so running ones are told to exit and given up to ten
    // seconds.
    pool.removeAllJobs (true, 10000);
}

void ImageFileCheck::check (const juce::StringArray& paths, Done done)
{
    ++pending;
    pool.addJob (new Job (*this, paths, std::move (done)), true);
}

bool ImageFileCheck::isUnreadable (const juce::String& path) const
{
    // A path not yet checked counts as not unreadable.
    const auto found = unreadable.find (path);
    return found != unreadable.end() && found->second;
}

void ImageFileCheck::deliver (const juce::StringArray& paths, const juce::Array<bool>& readable, const Done& done)
{
    --pending;
    juce::StringArray failed;
    for (int i = 0; i < paths.size(); ++i)
    {
        unreadable[paths[i]] = ! readable[i];
        if (! readable[i])
            failed.addIfNotAlreadyThere (paths[i]);
    }

    if (done)
        done (failed);
    if (onChecked)
        onChecked();
}
