#pragma once

// Counts every heap allocation of the process (malloc and its relatives, which
// C++'s operator new also ends in) and, while `AllocationStacks::start` has been
// called, tells ours from the libraries' by the call stack: an allocation whose
// stack passes through one of FFmpeg's libraries is FFmpeg's, whoever called it;
// one made inside libxcb (each X request awaiting a reply and each reply read is
// one there) is libxcb's; all others, those of the rest of the process included,
// are ours, but those made while a log line is written (inside a `Logging`
// scope, which a program's logger opens): one line a second or a burst is not a
// frame's work, so it is counted apart.
// With TAVRO_ALLOCATION_STACKS set, `stop` also prints every distinct stack seen
// with its count on standard error (addresses as module+offset: `addr2line -f -C
// -e <module> <offset>` names them). Defines malloc and friends: include this
// header in one file of a program only, and no other allocation counter there.

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Support/LibcAllocator.hpp"


namespace bench {

class AllocationStacks {
public:
    static AllocationStacks& shared()
    {
        static AllocationStacks instance;
        return instance;
    }

    std::atomic<std::uint64_t> total {0};
    std::atomic<std::uint64_t> ours {0};
    std::atomic<std::uint64_t> ffmpeg {0};
    std::atomic<std::uint64_t> xcb {0};
    std::atomic<std::uint64_t> logging {0};

    // While one lives on a thread, what that thread allocates counts as logging's.
    class Logging {
    public:
        Logging() { ++depth(); }
        ~Logging() { --depth(); }
        Logging(const Logging&) = delete;
        Logging& operator=(const Logging&) = delete;
        static int& depth()
        {
            thread_local int value = 0;
            return value;
        }
    };

    // Resets the counts and classifies every allocation from now on.
    void start()
    {
        void* warm[4];
        backtrace(warm, 4); // loads the unwinder, which allocates once
        findFFmpeg();
        ours = 0;
        ffmpeg = 0;
        xcb = 0;
        logging = 0;
        m_recording = std::getenv("TAVRO_ALLOCATION_STACKS") != nullptr;
        m_classifying = true;
    }

    void stop()
    {
        m_classifying = false;
        if (!m_recording)
            return;
        std::lock_guard lock(m_mutex);
        const char* const names[] = {"our", "libxcb", "FFmpeg", "logging"};
        for (std::size_t i = 0; i < m_used; ++i) {
            auto& stack = m_stacks[i];
            std::fprintf(stderr, "---- %s allocation stack, %llu times\n", names[int(stack.owner)],
                (unsigned long long)stack.count);
            std::fflush(stderr);
            backtrace_symbols_fd(stack.frames, stack.depth, STDERR_FILENO);
        }
    }

    void count()
    {
        thread_local bool inside = false;
        if (inside)
            return;
        total.fetch_add(1, std::memory_order_relaxed);
        if (!m_classifying.load(std::memory_order_relaxed))
            return;
        inside = true;
        void* frames[maxDepth];
        int depth = backtrace(frames, maxDepth);
        Owner owner = Owner::ours;
        if (Logging::depth() > 0)
            owner = Owner::logging;
        else
            for (int i = 0; i < depth && owner != Owner::ffmpeg; ++i)
                owner = std::max(owner, ownerOf(frames[i]));
        (owner == Owner::ffmpeg ? ffmpeg
                : owner == Owner::xcb ? xcb
                : owner == Owner::logging ? logging
                : ours).fetch_add(1, std::memory_order_relaxed);
        if (m_recording)
            record(frames, depth, owner);
        inside = false;
    }

private:
    static constexpr int maxDepth = 40;
    static constexpr std::size_t maxRanges = 32;
    static constexpr std::size_t maxStacks = 512;

    // In the order they win when a stack passes through several; logging's is
    // told by the scope, not the stack.
    enum class Owner : int { ours, xcb, ffmpeg, logging };
    struct Range {
        std::uintptr_t begin, end;
        Owner owner;
    };
    struct Stack {
        void* frames[maxDepth];
        int depth;
        Owner owner;
        std::uint64_t count;
    };

    // The executable mappings of FFmpeg's libraries and libxcb's, from /proc/self/maps.
    void findFFmpeg()
    {
        m_rangeCount = 0;
        std::FILE* maps = std::fopen("/proc/self/maps", "r");
        if (!maps)
            return;
        char line[512];
        while (std::fgets(line, sizeof line, maps) && m_rangeCount < maxRanges) {
            unsigned long begin = 0, end = 0;
            char permissions[8] = {};
            if (std::sscanf(line, "%lx-%lx %7s", &begin, &end, permissions) != 3 || permissions[2] != 'x')
                continue;
            for (const char* library : {"/libavcodec.so", "/libavformat.so", "/libavutil.so", "/libswscale.so",
                     "/libswresample.so", "/libavfilter.so"})
                if (std::strstr(line, library)) {
                    m_ranges[m_rangeCount++] = {begin, end, Owner::ffmpeg};
                    break;
                }
            if (std::strstr(line, "/libxcb") && m_rangeCount < maxRanges)
                m_ranges[m_rangeCount++] = {begin, end, Owner::xcb};
        }
        std::fclose(maps);
    }

    Owner ownerOf(void* address) const
    {
        auto value = reinterpret_cast<std::uintptr_t>(address);
        for (std::size_t i = 0; i < m_rangeCount; ++i)
            if (value >= m_ranges[i].begin && value < m_ranges[i].end)
                return m_ranges[i].owner;
        return Owner::ours;
    }

    void record(void** frames, int depth, Owner owner)
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_used; ++i) {
            auto& stack = m_stacks[i];
            if (stack.depth == depth && std::equal(frames, frames + depth, stack.frames)) {
                ++stack.count;
                return;
            }
        }
        if (m_used == maxStacks)
            return;
        auto& stack = m_stacks[m_used++];
        std::copy(frames, frames + depth, stack.frames);
        stack.depth = depth;
        stack.owner = owner;
        stack.count = 1;
    }

    std::atomic<bool> m_classifying {false};
    bool m_recording = false;
    Range m_ranges[maxRanges] {};
    std::size_t m_rangeCount = 0;
    std::mutex m_mutex;
    Stack m_stacks[maxStacks] {};
    std::size_t m_used = 0;
};

}

extern "C" {
void* malloc(std::size_t size)
{
    bench::AllocationStacks::shared().count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    bench::AllocationStacks::shared().count();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size)
{
    bench::AllocationStacks::shared().count();
    return __libc_realloc(pointer, size);
}
void free(void* pointer)
{
    __libc_free(pointer);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    bench::AllocationStacks::shared().count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    bench::AllocationStacks::shared().count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    bench::AllocationStacks::shared().count();
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}
