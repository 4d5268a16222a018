#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"

#include "Support/AllocationCount.hpp"
#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace platform::media;
using namespace std::chrono_literals;

TEST(PixelBuffer, HasPaddedRowsAndItsFormat)
{
    std::shared_ptr<PixelBuffer> buffer;
    ASSERT_EQ(PixelBuffer::create(641, 3, kCVPixelFormatType_32ARGB, nullptr, buffer), kCVReturnSuccess);
    EXPECT_EQ(buffer->width(), 641);
    EXPECT_EQ(buffer->height(), 3);
    EXPECT_EQ(buffer->pixelFormat(), 32u);
    EXPECT_EQ(buffer->bytesPerRow() % 64, 0u);
    EXPECT_GE(buffer->bytesPerRow(), 641u * 4);
    EXPECT_EQ(buffer->dataSize(), buffer->bytesPerRow() * 3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->baseAddress()) % 64, 0u);
    EXPECT_EQ(static_cast<unsigned char*>(buffer->baseAddress())[buffer->dataSize() - 1], 0);
}

// Large pictures start on a huge-page boundary (so the kernel can back them with
// huge pages, few faults on first touch); small ones keep the plain alignment.
// Either comes back zeroed and is freed with the alignment it was made with.
TEST(PixelBuffer, LargePicturesLieOnHugePageBoundaries)
{
    struct Case {
        int width, height;
        std::uintptr_t alignment;
    };
    for (const Case& test : {Case {64, 48, 64}, Case {1920, 1080, std::uintptr_t(2) << 20}, Case {3840, 2160, std::uintptr_t(2) << 20}}) {
        SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height));
        std::shared_ptr<PixelBuffer> buffer;
        ASSERT_EQ(PixelBuffer::create(test.width, test.height, kCVPixelFormatType_32BGRA, nullptr, buffer), kCVReturnSuccess);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->baseAddress()) % test.alignment, 0u);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer->baseAddress());
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[buffer->dataSize() - 1], 0);
    }
}

namespace { namespace TAVRO_TEST_FILE {

std::int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A large picture's memory goes back to the system when it is freed, every time:
// a pool that lets a burst's buffers go must really shrink.
TEST(PixelBuffer, AFreedLargePictureLeavesNothingResident)
{
    constexpr std::int64_t pictureBytes = 1920 * 1080 * 4;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto before = residentBytes();
        {
            std::shared_ptr<PixelBuffer> buffer;
            ASSERT_EQ(PixelBuffer::create(1920, 1080, kCVPixelFormatType_32BGRA, nullptr, buffer), kCVReturnSuccess);
            std::memset(buffer->baseAddress(), 0x5a, buffer->dataSize());
            EXPECT_GE(residentBytes() - before, pictureBytes * 9 / 10) << "touched";
        }
        EXPECT_LT(residentBytes() - before, pictureBytes / 4) << "freed";
    }
}

TEST(PixelBuffer, RefusesBadSizesAndFormatsWithStatuses)
{
    struct Case {
        std::int64_t width;
        std::int64_t height;
        FourCharCode format;
        CVReturn expected;
    };
    const Case cases[] = {
        {0, 10, kCVPixelFormatType_32BGRA, kCVReturnInvalidArgument},
        {10, -1, kCVPixelFormatType_32BGRA, kCVReturnInvalidArgument},
        {16385, 10, kCVPixelFormatType_32BGRA, kCVReturnInvalidSize},
        {16384, 16384, kCVPixelFormatType_32BGRA, kCVReturnInvalidSize},
        {10, 10, fourCharCode("420v"), kCVReturnInvalidPixelFormat},
        {16, 16, kCVPixelFormatType_32RGBA, kCVReturnSuccess},
        {16, 16, kCVPixelFormatType_32ABGR, kCVReturnSuccess},
    };
    for (const auto& c : cases) {
        std::shared_ptr<PixelBuffer> buffer;
        EXPECT_EQ(PixelBuffer::create(c.width, c.height, c.format, nullptr, buffer), c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(bool(buffer), c.expected == kCVReturnSuccess);
    }
}

TEST(PixelBuffer, LiesOverMemoryItDoesNotOwnWhenItsLayoutIsSound)
{
    alignas(64) static std::uint8_t memory[64 * 4 + 64 + 64];
    std::memset(memory, 0x5a, sizeof memory);
    {
        auto buffer = PixelBuffer::makeOverBytes(10, 4, kCVPixelFormatType_32BGRA, memory, 64);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->baseAddress(), memory);
        EXPECT_EQ(buffer->bytesPerRow(), 64u);
        EXPECT_EQ(buffer->dataSize(), 256u);
        buffer->setAttachment("k", 1, AttachmentMode::shouldPropagate);
        buffer->lockBaseAddress();
        buffer->resetForReuse();
        EXPECT_FALSE(buffer->attachment("k"));
        EXPECT_EQ(buffer->lockCount(), 0);
    }
    // Left as it was: the buffer neither cleared nor freed it.
    EXPECT_EQ(memory[0], 0x5a);

    struct Case {
        const char* what;
        std::int64_t width, height;
        FourCharCode format;
        void* base;
        std::size_t bytesPerRow;
    } refused[] = {
        {"misaligned base", 10, 4, kCVPixelFormatType_32BGRA, memory + 4, 64},
        {"rows narrower than the width", 17, 4, kCVPixelFormatType_32BGRA, memory, 64},
        {"rows not a multiple of 64", 10, 4, kCVPixelFormatType_32BGRA, memory, 72},
        {"no memory", 10, 4, kCVPixelFormatType_32BGRA, nullptr, 64},
        {"no width", 0, 4, kCVPixelFormatType_32BGRA, memory, 64},
        {"oversized", PixelBuffer::maximumSide + 1, 1, kCVPixelFormatType_32BGRA, memory, 65600 * 4},
        {"not a 32-bit format", 10, 4, 0x79757673, memory, 64},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(PixelBuffer::makeOverBytes(c.width, c.height, c.format, c.base, c.bytesPerRow)) << c.what;
}

TEST(PixelBuffer, LiesOverThePlanesOfADecodedPictureWhichItsOwnerKeeps)
{
    auto owner = std::make_shared<std::vector<std::uint8_t>>(64 * 4 + 32 * 2 * 2, std::uint8_t(7));
    std::weak_ptr<std::vector<std::uint8_t>> watched = owner;
    const PixelBuffer::Plane planes[3] = {{owner->data(), 64}, {owner->data() + 256, 32}, {owner->data() + 320, 32}};
    auto buffer = PixelBuffer::makeOverPlanes(64, 4, kCVPixelFormatType_420YpCbCr8Planar, planes, owner);
    ASSERT_TRUE(buffer);
    owner.reset();
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(buffer->planeCount(), 3u);
    EXPECT_EQ(buffer->baseAddress(), buffer->baseAddressOfPlane(0));
    EXPECT_EQ(buffer->bytesPerRow(), 64u);
    EXPECT_EQ(buffer->bytesPerRowOfPlane(2), 32u);
    EXPECT_EQ(buffer->baseAddressOfPlane(3), nullptr);
    EXPECT_EQ(buffer->pixelFormat(), kCVPixelFormatType_420YpCbCr8Planar);
    buffer.reset();
    EXPECT_TRUE(watched.expired());

    // Refused: a 32-bit format, a missing plane, a bad size.
    std::uint8_t bytes[64] {};
    const PixelBuffer::Plane whole[3] = {{bytes, 8}, {bytes, 4}, {bytes, 4}};
    const PixelBuffer::Plane missing[3] = {{bytes, 8}, {nullptr, 4}, {bytes, 4}};
    EXPECT_FALSE(PixelBuffer::makeOverPlanes(8, 2, kCVPixelFormatType_32ARGB, whole, nullptr));
    EXPECT_FALSE(PixelBuffer::makeOverPlanes(8, 2, kCVPixelFormatType_422YpCbCr10Planar, missing, nullptr));
    EXPECT_FALSE(PixelBuffer::makeOverPlanes(0, 2, kCVPixelFormatType_422YpCbCr10Planar, whole, nullptr));
    EXPECT_TRUE(PixelBuffer::makeOverPlanes(8, 2, kCVPixelFormatType_422YpCbCr10Planar, whole, nullptr));
    // A 32-bit buffer has no planes of its own.
    std::shared_ptr<PixelBuffer> packed;
    ASSERT_EQ(PixelBuffer::create(8, 2, kCVPixelFormatType_32BGRA, nullptr, packed), kCVReturnSuccess);
    EXPECT_EQ(packed->planeCount(), 0u);
    EXPECT_EQ(packed->baseAddressOfPlane(0), nullptr);
}

TEST(PixelBuffer, PixelsWrittenWholeByTheirTakerAreLeftAndOnlyTheBytesBesideThemCleared)
{
    // Memory given back dirty is likely handed out again by the next allocation of its size.
    for (bool writtenWhole : {false, true}) {
        SCOPED_TRACE(writtenWhole);
        const Dictionary attributes {{kPixelBufferPixelsWrittenWholeKey, writtenWhole}};
        std::shared_ptr<PixelBuffer> buffer;
        ASSERT_EQ(PixelBuffer::create(33, 5, kCVPixelFormatType_32ARGB, &attributes, buffer), kCVReturnSuccess);
        auto* bytes = static_cast<std::uint8_t*>(buffer->baseAddress());
        ASSERT_GT(buffer->bytesPerRow(), 33u * 4);
        bool besideClear = true, pixelsClear = true;
        for (int row = 0; row < 5; ++row)
            for (std::size_t column = 0; column < buffer->bytesPerRow(); ++column) {
                const bool pixel = column < 33u * 4;
                (pixel ? pixelsClear : besideClear) &= bytes[std::size_t(row) * buffer->bytesPerRow() + column] == 0;
            }
        for (std::size_t tail = 0; tail < PixelBuffer::tailSlack; ++tail)
            besideClear &= bytes[buffer->dataSize() + tail] == 0;
        EXPECT_TRUE(besideClear);
        if (!writtenWhole) {
            EXPECT_TRUE(pixelsClear);
        }
        std::memset(bytes, 0xA5, buffer->dataSize() + PixelBuffer::tailSlack);
    }
}

TEST(PixelBuffer, CountsLocksByKind)
{
    std::shared_ptr<PixelBuffer> buffer;
    ASSERT_EQ(PixelBuffer::create(4, 4, kCVPixelFormatType_32BGRA, nullptr, buffer), kCVReturnSuccess);
    EXPECT_EQ(buffer->unlockBaseAddress(), kCVReturnError);
    EXPECT_EQ(buffer->lockBaseAddress(), kCVReturnSuccess);
    EXPECT_EQ(buffer->lockBaseAddress(PixelBuffer::kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
    EXPECT_EQ(buffer->lockCount(), 2);
    EXPECT_EQ(buffer->unlockBaseAddress(PixelBuffer::kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
    EXPECT_EQ(buffer->unlockBaseAddress(PixelBuffer::kCVPixelBufferLock_ReadOnly), kCVReturnError);
    EXPECT_EQ(buffer->unlockBaseAddress(), kCVReturnSuccess);
    EXPECT_EQ(buffer->lockCount(), 0);
}

TEST(PixelBuffer, KeepsAttachmentsByModeAndPropagatesThem)
{
    Dictionary attributes {{kCVBufferPropagatedAttachmentsKey, Dictionary {{"Space", std::string("sRGB")}}}};
    std::shared_ptr<PixelBuffer> buffer;
    ASSERT_EQ(PixelBuffer::create(4, 4, kCVPixelFormatType_32BGRA, &attributes, buffer), kCVReturnSuccess);
    AttachmentMode mode {};
    auto space = buffer->attachment("Space", &mode);
    ASSERT_TRUE(space);
    EXPECT_EQ(std::any_cast<std::string>(*space), "sRGB");
    EXPECT_EQ(mode, AttachmentMode::shouldPropagate);

    buffer->setAttachment("Space", 5, AttachmentMode::shouldNotPropagate);
    EXPECT_TRUE(buffer->attachments(AttachmentMode::shouldPropagate).empty());
    EXPECT_EQ(buffer->attachments(AttachmentMode::shouldNotPropagate).size(), 1u);
    buffer->removeAttachment("Space");
    EXPECT_FALSE(buffer->attachment("Space"));

    std::shared_ptr<PixelBuffer> other;
    ASSERT_EQ(PixelBuffer::create(4, 4, kCVPixelFormatType_32BGRA, nullptr, other), kCVReturnSuccess);
    buffer->setAttachment("A", 1, AttachmentMode::shouldPropagate);
    buffer->setAttachment("B", 2, AttachmentMode::shouldNotPropagate);
    buffer->propagateAttachments(*other);
    EXPECT_TRUE(other->attachment("A"));
    EXPECT_FALSE(other->attachment("B"));
}

std::shared_ptr<PixelBufferPool> makePool(Dictionary attributes, const Dictionary* poolAttributes = nullptr)
{
    std::shared_ptr<PixelBufferPool> pool;
    EXPECT_EQ(PixelBufferPool::create(poolAttributes, &attributes, pool), kCVReturnSuccess);
    return pool;
}

TEST(PixelBufferPool, MakesBgraBuffersOfItsSizeTruncated)
{
    auto pool = makePool({{kCVPixelBufferWidthKey, 640.9}, {kCVPixelBufferHeightKey, 480.2}});
    ASSERT_TRUE(pool);
    std::shared_ptr<PixelBuffer> buffer;
    ASSERT_EQ(pool->createPixelBuffer(buffer), kCVReturnSuccess);
    EXPECT_EQ(buffer->width(), 640);
    EXPECT_EQ(buffer->height(), 480);
    EXPECT_EQ(buffer->pixelFormat(), 0x42475241u);
    EXPECT_EQ(buffer->bytesPerRow() % 64, 0u);
}

TEST(PixelBufferPool, RefusesMissingOrBadAttributes)
{
    std::shared_ptr<PixelBufferPool> pool;
    EXPECT_EQ(PixelBufferPool::create(nullptr, nullptr, pool), kCVReturnInvalidPixelBufferAttributes);
    Dictionary noHeight {{kCVPixelBufferWidthKey, 10}};
    EXPECT_EQ(PixelBufferPool::create(nullptr, &noHeight, pool), kCVReturnInvalidPixelBufferAttributes);
    Dictionary badFormat {{kCVPixelBufferWidthKey, 10}, {kCVPixelBufferHeightKey, 10},
        {kCVPixelBufferPixelFormatTypeKey, std::uint32_t(fourCharCode("yuvs"))}};
    EXPECT_EQ(PixelBufferPool::create(nullptr, &badFormat, pool), kCVReturnInvalidPixelFormat);
    Dictionary tooBig {{kCVPixelBufferWidthKey, 16384}, {kCVPixelBufferHeightKey, 16384}};
    EXPECT_EQ(PixelBufferPool::create(nullptr, &tooBig, pool), kCVReturnInvalidSize);
    EXPECT_FALSE(pool);
}

TEST(PixelBufferPool, RecyclesABufferWhenItsLastReferenceDrops)
{
    auto pool = makePool({{kCVPixelBufferWidthKey, 64}, {kCVPixelBufferHeightKey, 64}});
    std::shared_ptr<PixelBuffer> first;
    ASSERT_EQ(pool->createPixelBuffer(first), kCVReturnSuccess);
    void* address = first->baseAddress();
    first->setAttachment("Temporary", 1, AttachmentMode::shouldPropagate);
    first->lockBaseAddress();
    auto second = first;
    first.reset();
    EXPECT_EQ(pool->freeBufferCount(), 0u);
    second.reset();
    EXPECT_EQ(pool->freeBufferCount(), 1u);

    std::shared_ptr<PixelBuffer> again;
    ASSERT_EQ(pool->createPixelBuffer(again), kCVReturnSuccess);
    EXPECT_EQ(again->baseAddress(), address);
    EXPECT_FALSE(again->attachment("Temporary"));
    EXPECT_EQ(again->lockCount(), 0);
}

TEST(PixelBufferPool, KeepsABoundedFreeList)
{
    auto pool = makePool({{kCVPixelBufferWidthKey, 16}, {kCVPixelBufferHeightKey, 16}});
    std::vector<std::shared_ptr<PixelBuffer>> taken(20);
    for (auto& buffer : taken)
        ASSERT_EQ(pool->createPixelBuffer(buffer), kCVReturnSuccess);
    taken.clear();
    EXPECT_EQ(pool->freeBufferCount(), pool->maximumFreeBufferCount());
    pool->flush();
    EXPECT_EQ(pool->freeBufferCount(), 0u);
}

// With a maximum age the pool keeps what a burst made while it is in use, then
// frees each buffer that waited unused past that age, down to its minimum count.
TEST(PixelBufferPool, WithAMaximumAgeABurstsBuffersAreFreedOnceUnused)
{
    const Dictionary poolAttributes {{kCVPixelBufferPoolMinimumBufferCountKey, 3}, {kCVPixelBufferPoolMaximumBufferAgeKey, 0.05}};
    auto pool = makePool({{kCVPixelBufferWidthKey, 16}, {kCVPixelBufferHeightKey, 16}}, &poolAttributes);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->minimumBufferCount(), 3u);
    EXPECT_EQ(pool->bufferCount(), 3u);
    {
        std::vector<std::shared_ptr<PixelBuffer>> burst(20);
        for (auto& buffer : burst)
            ASSERT_EQ(pool->createPixelBuffer(buffer), kCVReturnSuccess);
        EXPECT_EQ(pool->bufferCount(), 20u);
    }
    EXPECT_EQ(pool->freeBufferCount(), 20u) << "all kept as they come back";
    // A steady user takes one at a time: the burst's buffers age out under it.
    bool shrunk = support::pumpUntil([&] {
        std::shared_ptr<PixelBuffer> buffer;
        EXPECT_EQ(pool->createPixelBuffer(buffer), kCVReturnSuccess);
        return pool->bufferCount() <= 3u;
    }, 10s);
    EXPECT_TRUE(shrunk) << pool->bufferCount();
    EXPECT_EQ(pool->bufferCount(), 3u) << "never below the minimum";

    const Dictionary badAge {{kCVPixelBufferPoolMaximumBufferAgeKey, -1}};
    std::shared_ptr<PixelBufferPool> refused;
    Dictionary attributes {{kCVPixelBufferWidthKey, 16}, {kCVPixelBufferHeightKey, 16}};
    EXPECT_EQ(PixelBufferPool::create(&badAge, &attributes, refused), kCVReturnInvalidPoolAttributes);
}

TEST(PixelBufferPool, BuffersOutliveTheirPool)
{
    auto pool = makePool({{kCVPixelBufferWidthKey, 16}, {kCVPixelBufferHeightKey, 16}});
    std::shared_ptr<PixelBuffer> buffer;
    ASSERT_EQ(pool->createPixelBuffer(buffer), kCVReturnSuccess);
    pool.reset();
    static_cast<unsigned char*>(buffer->baseAddress())[0] = 1;
    buffer.reset();
}

TEST(PixelBufferPool, TakingFromAWarmPoolAllocatesAlmostNothing)
{
    auto pool = makePool({{kCVPixelBufferWidthKey, 1920}, {kCVPixelBufferHeightKey, 1080}});
    std::size_t allocations = 0;
    {
        support::AllocationCount counter(support::AllocationCount::Threads::current);
        for (int i = 0; i < 1000; ++i) {
            std::shared_ptr<PixelBuffer> buffer;
            ASSERT_EQ(pool->createPixelBuffer(buffer), kCVReturnSuccess);
        }
        allocations = counter.allocations();
    }
    EXPECT_LE(allocations, 3u);
}

TEST(PixelBufferPool, SharesBuffersAcrossThreads)
{
    auto pool = makePool({{kCVPixelBufferWidthKey, 32}, {kCVPixelBufferHeightKey, 32}});
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                std::shared_ptr<PixelBuffer> buffer;
                if (pool->createPixelBuffer(buffer) != kCVReturnSuccess) {
                    ++failures;
                    continue;
                }
                buffer->lockBaseAddress();
                static_cast<unsigned char*>(buffer->baseAddress())[t] = static_cast<unsigned char>(i);
                buffer->setAttachment("Thread", t, AttachmentMode::shouldNotPropagate);
                buffer->unlockBaseAddress();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_LE(pool->freeBufferCount(), pool->maximumFreeBufferCount());
}

// A composition hands its own buffer to a reader only where the reader's pool could
// have made that buffer.
TEST(PixelBufferPool, KnowsWhichBuffersItCouldHaveMade)
{
    std::shared_ptr<PixelBuffer> plain;
    ASSERT_EQ(PixelBuffer::create(100, 20, kCVPixelFormatType_32ARGB, nullptr, plain), kCVReturnSuccess);
    const Dictionary size {{kCVPixelBufferWidthKey, 100}, {kCVPixelBufferHeightKey, 20}};
    auto with = [&](Dictionary extra) {
        Dictionary attributes = size;
        attributes.insert(extra.begin(), extra.end());
        return attributes;
    };
    const struct {
        const char* name;
        Dictionary attributes;
        bool could;
    } cases[] = {
        {"same size and format", with({{kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32ARGB)}}), true},
        {"other format", with({{kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32BGRA)}}), false},
        {"other width", {{kCVPixelBufferWidthKey, 101}, {kCVPixelBufferHeightKey, 20}, {kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32ARGB)}}, false},
        {"wider row alignment", with({{kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32ARGB)}, {kCVPixelBufferBytesPerRowAlignmentKey, 1024}}), false},
        {"the buffer's own alignment", with({{kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32ARGB)}, {kCVPixelBufferBytesPerRowAlignmentKey, 64}}), true},
        {"attachments", with({{kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32ARGB)}, {kCVBufferPropagatedAttachmentsKey, Dictionary {{"Key", 1}}}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pool = makePool(c.attributes);
        ASSERT_TRUE(pool);
        EXPECT_EQ(pool->couldHaveMade(*plain), c.could);
    }
}

}}
