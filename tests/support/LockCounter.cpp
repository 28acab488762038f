#include "support/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TOLVO_SANITIZED_LOCKS 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TOLVO_SANITIZED_LOCKS 1
#endif

namespace
{
// Constant-initialised: locks are taken before any thread-local set-up could run.
thread_local int64_t locksOnThisThread = 0;
} // namespace

#if ! TOLVO_SANITIZED_LOCKS
// The test binary replaces this entry point with a counting forward to the C library's own.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto next = reinterpret_cast<Lock> (::dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    ++locksOnThisThread;
    return next (mutex);
}
#endif

ScopedLockCounter::ScopedLockCounter() : start (locksOnThisThread)
{}
ScopedLockCounter::~ScopedLockCounter() = default;

int64_t ScopedLockCounter::count() const { return locksOnThisThread - start; }

bool ScopedLockCounter::isAvailable()
{
#if TOLVO_SANITIZED_LOCKS
    return false;
#else
    return true;
#endif
}
