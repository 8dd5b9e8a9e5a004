#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// Counting happens at the C allocator, below operator new, so that allocations made by Eigen's aligned
// allocator or by C code are seen too. glibc lets a program replace these and reach its own versions.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
}

namespace
{
    // Only the arming thread counts: the test's own threads (and JUCE's) may allocate meanwhile.
    thread_local bool armed = false;
    std::atomic<std::size_t> allocations { 0 };

    void note() noexcept
    {
        if (armed)
            allocations.fetch_add (1, std::memory_order_relaxed);
    }
}

namespace AllocationCounter
{
    void arm() noexcept
    {
        allocations.store (0);
        armed = true;
    }

    void disarm() noexcept { armed = false; }
    std::size_t count() noexcept { return allocations.load(); }
}

extern "C"
{
    void* malloc (std::size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        note();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        note();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        note();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }
}
