// Every C++ allocation of this test program is counted, so a test can check
// that a steady stream of frames allocates nothing per frame.

#include "Support.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations { 0 };

}

namespace quillex::test {

long allocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
