#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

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

namespace
{
// Constant-initialised, so touching it needs no thread-local set-up (malloc runs very early).
thread_local int64_t allocationsOnThisThread = 0;
} // namespace

extern "C"
{
void* malloc (size_t size)
{
    ++allocationsOnThisThread;
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    ++allocationsOnThisThread;
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    ++allocationsOnThisThread;
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    ++allocationsOnThisThread;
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
        ++allocationsOnThisThread;
    __libc_free (p);
}
}

ScopedAllocationCounter::ScopedAllocationCounter() : start (allocationsOnThisThread) {}

ScopedAllocationCounter::~ScopedAllocationCounter() = default;

int64_t ScopedAllocationCounter::count() const { return allocationsOnThisThread - start; }
