#pragma once

#include <cstddef>

namespace support {

// The heap allocations (every form of operator new) made while a count lives, on every
// thread or only on the thread that made it. The binaries that link
// TestAllocationCount get the counting operator new, over malloc and free, in the
// sanitizer builds too (the sanitizers still see the malloc and free).
class AllocationCount {
public:
    enum class Threads { all, current };

    explicit AllocationCount(Threads threads = Threads::all);

    // Since the count was made (or last restarted).
    std::size_t allocations() const;
    std::size_t bytes() const;
    void restart();

private:
    Threads m_threads;
    std::size_t m_allocations = 0;
    std::size_t m_bytes = 0;
};

}
