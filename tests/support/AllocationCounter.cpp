#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>

// A sanitizer owns the allocator: it is told to call back on every heap operation instead.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TOLVO_SANITIZED_HEAP 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TOLVO_SANITIZED_HEAP 1
#endif

#if TOLVO_SANITIZED_HEAP
 #include <sanitizer/allocator_interface.h>
#else
// The test binary replaces the C allocator's entry points with counting forwards to glibc's own
// heap. libstdc++'s operator new (every form) allocates through malloc or aligned_alloc, and
// JUCE's HeapBlock through malloc, calloc and realloc, so one count covers them all; frees count too.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}
#endif

namespace
{
// Constant-initialised, so touching it needs no thread-local set-up (malloc runs very early).
thread_local int64_t allocationsOnThisThread = 0;
thread_local int countersOnThisThread = 0;
thread_local bool lookingAtTheStack = false;

constexpr int maxIgnoredLibraries = 8;
const char* ignoredLibraries[maxIgnoredLibraries] {};
std::atomic<int> numIgnoredLibraries { 0 };

/** Whether a function of an ignored library is on the calling thread's stack. */
bool calledFromIgnoredLibrary() noexcept
{
    void* frames[128];
    const int depth = backtrace (frames, 128);
    const int ignored = numIgnoredLibraries.load (std::memory_order_acquire);

    for (int f = 0; f < depth; ++f)
    {
        Dl_info info;
        if (dladdr (frames[f], &info) == 0 || info.dli_fname == nullptr)
            continue;

        for (int i = 0; i < ignored; ++i)
            if (std::strstr (info.dli_fname, ignoredLibraries[i]) != nullptr)
                return true;
    }

    return false;
}

void countHeapOperation() noexcept
{
    // What the stack walk itself does on the heap is not the measured code's.
    if (lookingAtTheStack)
        return;

    if (countersOnThisThread > 0 && numIgnoredLibraries.load (std::memory_order_relaxed) > 0)
    {
        lookingAtTheStack = true;
        const bool ignore = calledFromIgnoredLibrary();
        lookingAtTheStack = false;

        if (ignore)
            return;
    }

    ++allocationsOnThisThread;
}
} // namespace

#if TOLVO_SANITIZED_HEAP
namespace
{
void countMalloc (const volatile void*, size_t) { countHeapOperation(); }
void countFree (const volatile void* p)
{
    if (p != nullptr)
        countHeapOperation();
}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countMalloc, countFree);
} // namespace
#else
extern "C"
{
void* malloc (size_t size)
{
    countHeapOperation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    countHeapOperation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    countHeapOperation();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    countHeapOperation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) { return memalign (alignment, size); }

int posix_memalign (void** result, size_t alignment, size_t size)
{
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    void* p = memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void free (void* p)
{
    // Freeing is as much a heap operation as allocating: the audio thread may do neither.
    if (p != nullptr)
        countHeapOperation();
    __libc_free (p);
}
}
#endif

ScopedAllocationCounter::ScopedAllocationCounter() : start (allocationsOnThisThread)
{
    ++countersOnThisThread;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    --countersOnThisThread;
}

void ScopedAllocationCounter::ignoreLibrary (const char* fileNamePart)
{
    // The first stack walk may load the unwinder: do it here, not inside a measurement.
    void* frames[4];
    backtrace (frames, 4);

    const int index = numIgnoredLibraries.load();
    if (index < maxIgnoredLibraries)
    {
        ignoredLibraries[index] = fileNamePart;
        numIgnoredLibraries.store (index + 1, std::memory_order_release);
    }
}

int64_t ScopedAllocationCounter::count() const { return allocationsOnThisThread - start; }
