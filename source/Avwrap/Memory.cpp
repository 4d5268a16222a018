#include "Avwrap/Memory.hpp"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace avwrap {

void capAllocatorArenas(int arenas)
{
#if defined(M_ARENA_MAX)
    mallopt(M_ARENA_MAX, arenas < 1 ? 1 : arenas);
#else
    (void)arenas;
#endif
}

void pinAllocatorMappingThreshold(std::size_t bytes)
{
#if defined(M_MMAP_THRESHOLD)
    mallopt(M_MMAP_THRESHOLD, int(bytes));
#else
    (void)bytes;
#endif
}

namespace {

bool isZero(const std::uint8_t* bytes, std::size_t size)
{
    // Zeros: the first 64 bytes are, and every byte equals the one 64 bytes on.
    static constexpr std::uint8_t zeros[64] {};
    return std::memcmp(bytes, zeros, sizeof zeros) == 0 && std::memcmp(bytes, bytes + sizeof zeros, size - sizeof zeros) == 0;
}

}

std::size_t releaseZeroPages(void* begin, std::size_t size)
{
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + size) / page * page;
    std::size_t released = 0;
    // Runs of zero pages go back in one call each.
    std::uintptr_t run = first;
    auto flush = [&](std::uintptr_t upTo) {
        if (upTo > run && ::madvise(reinterpret_cast<void*>(run), upTo - run, MADV_DONTNEED) == 0)
            released += upTo - run;
    };
    for (std::uintptr_t at = first; at < end; at += page) {
        if (!isZero(reinterpret_cast<const std::uint8_t*>(at), page)) {
            flush(at);
            run = at + page;
        }
    }
    if (first < end)
        flush(end);
    return released;
}

}
