#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a counter is alive.
// Counting needs the replaced global operator new of AllocationCounter.cpp,
// which sanitizer builds leave out (they bring their own allocator).
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    std::size_t count() const;
    static bool isAvailable();
};
