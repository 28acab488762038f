#include "support/FifoAtOpen.h"

#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
struct Trap
{
    std::mutex lock;
    std::string path;
    bool armed = false, fired = false;

    static Trap& get()
    {
        static Trap trap;
        return trap;
    }

    void beforeOpen (const char* opened)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! armed || opened == nullptr || path != opened)
            return;
        armed = false;
        fired = true;
        ::unlink (path.c_str());
        ::mkfifo (path.c_str(), 0600);
    }
};

using OpenFunction = int (*) (const char*, int, ...);

/** The open() this program would call without the trap: a sanitizer's, when one watches the
    program, otherwise the C library's. */
OpenFunction nextOpen (const char* name, const char* interceptor)
{
    if (auto* sanitizer = ::dlsym (RTLD_DEFAULT, interceptor))
        return reinterpret_cast<OpenFunction> (sanitizer);
    return reinterpret_cast<OpenFunction> (::dlsym (RTLD_NEXT, name));
}

int trappedOpen (OpenFunction next, const char* path, int flags, std::va_list args)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        mode = (mode_t) va_arg (args, int);
    Trap::get().beforeOpen (path);
    return next (path, flags, mode);
}
} // namespace

extern "C" int open (const char* path, int flags, ...)
{
    static const auto next = nextOpen ("open", "__interceptor_open");
    std::va_list args;
    va_start (args, flags);
    const int fd = trappedOpen (next, path, flags, args);
    va_end (args);
    return fd;
}

// The same call on this platform, under its other name.
extern "C" int open64 (const char* path, int flags, ...) __attribute__ ((alias ("open")));

FifoAtOpen::FifoAtOpen (const juce::File& f) : file (f)
{
    auto& trap = Trap::get();
    const std::lock_guard<std::mutex> guard (trap.lock);
    trap.path = file.getFullPathName().toStdString();
    trap.armed = true;
    trap.fired = false;
}

FifoAtOpen::~FifoAtOpen()
{
    auto& trap = Trap::get();
    const std::lock_guard<std::mutex> guard (trap.lock);
    trap.armed = false;
}

bool FifoAtOpen::fired() const
{
    auto& trap = Trap::get();
    const std::lock_guard<std::mutex> guard (trap.lock);
    return trap.fired;
}

bool FifoAtOpen::run (const std::function<void()>& reader, int timeoutMs)
{
    // The reader runs on the caller's thread (the message thread's objects are used only there);
    // a helper lets it go when it is still blocked in the open of the FIFO once the time is up.
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false, rescued = false;
    std::thread helper ([&] {
        std::unique_lock<std::mutex> guard (lock);
        if (ended.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return finished; }))
            return;

        // A writer that comes and goes lets the open go on and read an end.
        rescued = true;
        while (! ended.wait_for (guard, std::chrono::milliseconds (10), [&] { return finished; }))
            if (const int writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
                ::close (writer);
    });

    reader();
    {
        const std::lock_guard<std::mutex> guard (lock);
        finished = true;
    }
    ended.notify_one();
    helper.join();
    return ! rescued;
}
