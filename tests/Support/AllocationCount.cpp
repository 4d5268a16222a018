#include "Support/AllocationCount.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Running totals since the program started; a count reads the difference.
std::atomic<std::size_t> allAllocations { 0 };
std::atomic<std::size_t> allBytes { 0 };
thread_local std::size_t threadAllocations = 0;
thread_local std::size_t threadBytes = 0;

std::size_t totalAllocations(support::AllocationCount::Threads threads)
{
    return threads == support::AllocationCount::Threads::all ? allAllocations.load(std::memory_order_relaxed) : threadAllocations;
}

std::size_t totalBytes(support::AllocationCount::Threads threads)
{
    return threads == support::AllocationCount::Threads::all ? allBytes.load(std::memory_order_relaxed) : threadBytes;
}

}

namespace support {

AllocationCount::AllocationCount(Threads threads)
    : m_threads(threads)
{
    restart();
}

void AllocationCount::restart()
{
    m_allocations = totalAllocations(m_threads);
    m_bytes = totalBytes(m_threads);
}

std::size_t AllocationCount::allocations() const
{
    return totalAllocations(m_threads) - m_allocations;
}

std::size_t AllocationCount::bytes() const
{
    return totalBytes(m_threads) - m_bytes;
}

}

namespace {

void note(std::size_t size)
{
    allAllocations.fetch_add(1, std::memory_order_relaxed);
    allBytes.fetch_add(size, std::memory_order_relaxed);
    ++threadAllocations;
    threadBytes += size;
}

void* allocate(std::size_t size)
{
    note(size);
    if (void* pointer = std::malloc(size ? size : 1))
        return pointer;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    note(size);
    void* pointer = nullptr;
    if (posix_memalign(&pointer, std::max(std::size_t(alignment), sizeof(void*)), size ? size : 1) == 0)
        return pointer;
    throw std::bad_alloc();
}

}

// Every form is replaced, so each block comes from malloc and meets the free below.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete[](void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { std::free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { std::free(pointer); }
