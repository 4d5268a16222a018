#pragma once

// Counts every heap allocation of the process, whatever thread makes it, so that a
// benchmark can say how many a frame or a call costs once warm. The replacement
// operators are defined here: include this header in one file of a program only.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench {

inline std::atomic<std::uint64_t> allocationCount {0};

}

void* operator new(std::size_t size)
{
    bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* pointer = std::malloc(size ? size : 1))
        return pointer;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    void* pointer = nullptr;
    if (posix_memalign(&pointer, std::max(std::size_t(alignment), sizeof(void*)), size ? size : 1) == 0)
        return pointer;
    throw std::bad_alloc();
}
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }
