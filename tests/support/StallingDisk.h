#pragma once

#include "audio/RecordingManager.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

/** A disk for a recorder's files (RecordingManager::setOpenStreamForTesting): while it is held,
    every write into a file waits; slowed down, every write of audio first waits a moment, as a
    disk slower than real time does (the few bytes of a header go through at once, as into a
    file's buffer). The streams write the files themselves. */
struct StallingDisk
{
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    int writesWaiting = 0;
    int msPerWrite = 0;

    ~StallingDisk() { release(); }

    void hold()
    {
        const std::lock_guard<std::mutex> l (lock);
        held = true;
    }

    void release()
    {
        const std::lock_guard<std::mutex> l (lock);
        held = false;
        changed.notify_all();
    }

    /** Lets go, and from now on every write waits `ms` first. */
    void slowDown (int ms)
    {
        const std::lock_guard<std::mutex> l (lock);
        msPerWrite = ms;
        held = false;
        changed.notify_all();
    }

    /** Waits until a write waits on the held disk; false after a minute. */
    bool waitForAStalledWrite()
    {
        std::unique_lock<std::mutex> l (lock);
        return changed.wait_for (l, std::chrono::minutes (1), [this] { return writesWaiting > 0; });
    }

    void passOrWait (size_t bytes)
    {
        std::unique_lock<std::mutex> l (lock);
        ++writesWaiting;
        changed.notify_all();
        changed.wait (l, [this] { return ! held; });
        --writesWaiting;
        if (msPerWrite > 0 && bytes >= 4096)
            changed.wait_for (l, std::chrono::milliseconds (msPerWrite), [this] { return held; });
    }

    /** Lets the disk go after `ms` if it is still held then: code that waits on it where it must
        not fails its test instead of hanging it. */
    class Rescue
    {
    public:
        Rescue (StallingDisk& disk, int ms)
            : helper ([this, &disk, ms] {
                  std::unique_lock<std::mutex> l (rescueLock);
                  if (! ended.wait_for (l, std::chrono::milliseconds (ms), [this] { return over; }))
                      disk.release();
              })
        {
        }

        ~Rescue()
        {
            {
                const std::lock_guard<std::mutex> l (rescueLock);
                over = true;
            }
            ended.notify_all();
            helper.join();
        }

    private:
        std::mutex rescueLock;
        std::condition_variable ended;
        bool over = false;
        std::thread helper; // last: it uses the others
    };

    struct Stream : juce::OutputStream
    {
        Stream (StallingDisk& d, const juce::File& file) : disk (d), out (file) {}
        bool write (const void* data, size_t size) override
        {
            disk.passOrWait (size);
            return out.write (data, size);
        }
        void flush() override { out.flush(); }
        bool setPosition (juce::int64 position) override { return out.setPosition (position); }
        juce::int64 getPosition() override { return out.getPosition(); }

        StallingDisk& disk;
        juce::FileOutputStream out;
    };

    RecordingManager::OpenStream opener()
    {
        return [this] (const juce::File& file) { return std::make_unique<Stream> (*this, file); };
    }
};
