#pragma once

#include <atomic>
#include <cstddef>

// Counts heap allocations made while armed. The test binary replaces the global operator new, so anything
// the code under test allocates (directly or through a container) is seen.
namespace AllocationCounter
{
    void arm() noexcept;
    void disarm() noexcept;
    std::size_t count() noexcept;

    struct Scope
    {
        Scope() noexcept { arm(); }
        ~Scope() { disarm(); }
    };
}
