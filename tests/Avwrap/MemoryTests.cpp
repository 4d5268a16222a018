#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/Memory.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace avwrap {
namespace { namespace TAVRO_TEST_FILE {

const std::size_t pageSize = std::size_t(::sysconf(_SC_PAGESIZE));

// Whether each page of `[begin, begin + pages * pageSize)` is in memory.
std::string residency(const void* begin, std::size_t pages)
{
    std::vector<unsigned char> flags(pages);
    EXPECT_EQ(::mincore(const_cast<void*>(begin), pages * pageSize, flags.data()), 0);
    std::string marks;
    for (auto flag : flags)
        marks += (flag & 1) ? 'r' : '-';
    return marks;
}

struct Mapping {
    explicit Mapping(std::size_t pages)
        : size(pages * pageSize)
        , bytes(static_cast<std::uint8_t*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
    }
    ~Mapping() { ::munmap(bytes, size); }
    std::size_t size;
    std::uint8_t* bytes;
};

TEST(ReleaseZeroPages, GivesBackWholeZeroPagesAndKeepsEveryByte)
{
    struct Case {
        const char* name;
        // A page each: '0' zeros, 'x' one byte written in its middle, 'e' one byte
        // written at its end, 's' one at its start.
        std::string pages;
        // Bytes of the first (last) page outside the range.
        std::size_t headSkip;
        std::size_t tailSkip;
        // Pages resident afterwards.
        std::string resident;
    };
    const std::vector<Case> cases {
        {"all zeros", "0000", 0, 0, "----"},
        {"none zero", "xxxx", 0, 0, "rrrr"},
        {"alternating", "0x0x0", 0, 0, "-r-r-"},
        {"runs", "00xx00x0", 0, 0, "--rr--r-"},
        {"bytes at the pages' edges", "0e0s0", 0, 0, "-r-r-"},
        {"partial first and last pages stay", "00000", 1, 1, "r---r"},
        {"a range inside one page", "0", 8, 8, "r"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::size_t pages = testCase.pages.size();
        Mapping mapping(pages);
        std::memset(mapping.bytes, 0, mapping.size);
        std::vector<std::uint8_t> expected(mapping.size, 0);
        for (std::size_t page = 0; page < pages; ++page) {
            const char mark = testCase.pages[page];
            const std::size_t at = page * pageSize + (mark == 'x' ? pageSize / 2 : mark == 'e' ? pageSize - 1 : 0);
            if (mark != '0')
                expected[at] = mapping.bytes[at] = std::uint8_t(page + 1);
        }
        ASSERT_EQ(residency(mapping.bytes, pages), std::string(pages, 'r'));

        const std::size_t released = releaseZeroPages(mapping.bytes + testCase.headSkip, mapping.size - testCase.headSkip - testCase.tailSkip);
        EXPECT_EQ(residency(mapping.bytes, pages), testCase.resident);
        EXPECT_EQ(released, std::size_t(std::count(testCase.resident.begin(), testCase.resident.end(), '-')) * pageSize);
        EXPECT_EQ(std::memcmp(mapping.bytes, expected.data(), mapping.size), 0);
    }
}

// Under a sanitizer the blocks are the sanitizer's, not the C library's.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Bytes of the C library's blocks that are mappings of their own.
std::size_t mappedBlockBytes()
{
    return ::mallinfo2().hblkhd;
}

// In a process of its own: whether a block comes from a mapping or from an arena
// also depends on the free blocks the arenas hold, that is on every test before.
// Exits with the number of cases whose later block was not a mapping.
[[noreturn]] void exitWithBlocksCutFromArenas()
{
    struct Case {
        std::size_t freed;
        std::size_t later;
    };
    const std::size_t mebibyte = std::size_t(1) << 20;
    const Case cases[] = {
        {16 * mebibyte, 8 * mebibyte},
        {12 * mebibyte, 11 * mebibyte},
        {8 * mebibyte, 5 * mebibyte},
        {6 * mebibyte, 4 * mebibyte + mebibyte / 2},
    };
    pinAllocatorMappingThreshold();
    int cut = 0;
    for (const Case& test : cases) {
        auto* freed = static_cast<volatile std::uint8_t*>(std::malloc(test.freed));
        if (!freed)
            std::_Exit(100);
        freed[test.freed - 1] = 1;
        std::free(const_cast<std::uint8_t*>(freed));
        const std::size_t before = mappedBlockBytes();
        auto* later = static_cast<volatile std::uint8_t*>(std::malloc(test.later));
        if (!later)
            std::_Exit(100);
        later[test.later - 1] = 1;
        if (mappedBlockBytes() < before + test.later) {
            std::fprintf(stderr, "%zu freed, %zu later: cut from an arena\n", test.freed, test.later);
            ++cut;
        }
        std::free(const_cast<std::uint8_t*>(later));
    }
    std::_Exit(cut);
}

TEST(PinAllocatorMappingThresholdDeathTest, LargeBlocksStayMappingsAfterALargerOneIsFreed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithBlocksCutFromArenas(), testing::ExitedWithCode(0), "");
}
#endif

TEST(FilterGraph, ConfiguredPaletteFiltersHoldFewOfTheirZeroedTables)
{
    for (const std::string description : {"palettegen", "split [a][b];[b] palettegen [p];[a][p] paletteuse"}) {
        SCOPED_TRACE(description);
        auto graph = FilterGraph::make();
        auto source = VideoBufferSourceFilter::make(graph, "in", 32, 24, PixelFormat::argb, Rational(1, 100));
        auto sink = VideoBufferSinkFilter::make(graph, "out");
        graph->parse(description, {{"in", source}}, {{"out", sink}});
        graph->configure();
        int tables = 0;
        for (unsigned index = 0; index < graph->pointer()->nb_filters; ++index) {
            const AVFilterContext* filter = graph->pointer()->filters[index];
            const std::size_t size = std::size_t(filter->filter->priv_size);
            if (size < (std::size_t(1) << 20))
                continue;
            ++tables;
            const auto start = reinterpret_cast<std::uintptr_t>(filter->priv);
            const std::uintptr_t first = (start + pageSize - 1) / pageSize * pageSize;
            const std::size_t pages = (start + size) / pageSize - first / pageSize;
            const std::string marks = residency(reinterpret_cast<void*>(first), pages);
            // Zeroed by FFmpeg when made; what it set up since is a few pages.
            EXPECT_LT(std::count(marks.begin(), marks.end(), 'r'), std::ptrdiff_t(pages / 16)) << filter->filter->name;
        }
        EXPECT_GE(tables, 1);
    }
}

}}
}
