#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/SampleBuffer.hpp"

#include "Support/AllocationCount.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::media;

std::shared_ptr<PixelBuffer> makeBuffer(int width = 8, int height = 6)
{
    std::shared_ptr<PixelBuffer> buffer;
    EXPECT_EQ(PixelBuffer::create(width, height, kCVPixelFormatType_32ARGB, nullptr, buffer), kCVReturnSuccess);
    return buffer;
}

std::shared_ptr<SampleBuffer> wrap(std::shared_ptr<PixelBuffer> buffer, SampleTimingInfo timing)
{
    FormatDescription description;
    EXPECT_EQ(FormatDescription::createForImageBuffer(buffer.get(), description), 0);
    std::shared_ptr<SampleBuffer> sample;
    EXPECT_EQ(SampleBuffer::createReadyWithImageBuffer(buffer, description, timing, sample), 0);
    return sample;
}

TEST(FormatDescription, DescribesAnImageBuffer)
{
    auto buffer = makeBuffer(8, 6);
    FormatDescription description;
    ASSERT_EQ(FormatDescription::createForImageBuffer(buffer.get(), description), 0);
    EXPECT_EQ(description.mediaType, kCMMediaType_Video);
    EXPECT_EQ(description.mediaSubType, kCVPixelFormatType_32ARGB);
    EXPECT_EQ(description.width, 8);
    EXPECT_EQ(description.height, 6);
    EXPECT_TRUE(description.matchesImageBuffer(*buffer));
    EXPECT_FALSE(description.matchesImageBuffer(*makeBuffer(6, 8)));
    EXPECT_EQ(FormatDescription::createForImageBuffer(nullptr, description), kCMFormatDescriptionError_InvalidParameter);
}

TEST(SampleBuffer, HoldsItsPixelBufferAndTiming)
{
    auto buffer = makeBuffer();
    auto presentation = MediaTime::make(1500000000, 1000000000);
    auto sample = wrap(buffer, {MediaTime::invalidTime(), presentation, MediaTime::invalidTime()});
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->imageBuffer(), buffer);
    EXPECT_EQ(sample->numSamples(), 1);
    EXPECT_EQ(sample->presentationTimeStamp().value, 1500000000);
    EXPECT_EQ(sample->presentationTimeStamp().timescale, 1000000000);
    EXPECT_FALSE(sample->duration().isValid());
    EXPECT_FALSE(sample->decodeTimeStamp().isValid());
    EXPECT_EQ(sample->outputPresentationTimeStamp(), presentation);

    long needed = 0;
    EXPECT_EQ(sample->getSampleTimingInfoArray({}, &needed), 0);
    EXPECT_EQ(needed, 1);
    SampleTimingInfo entry;
    EXPECT_EQ(sample->getSampleTimingInfoArray({&entry, 1}, &needed), 0);
    EXPECT_EQ(entry.presentationTimeStamp, presentation);
}

TEST(SampleBuffer, RefusesMissingOrMismatchedImageBuffers)
{
    std::shared_ptr<SampleBuffer> sample;
    EXPECT_EQ(SampleBuffer::createReadyWithImageBuffer(nullptr, {}, {}, sample), kCMSampleBufferError_RequiredParameterMissing);
    FormatDescription other {kCMMediaType_Video, kCVPixelFormatType_32BGRA, 8, 6};
    EXPECT_EQ(SampleBuffer::createReadyWithImageBuffer(makeBuffer(), other, {}, sample), kCMSampleBufferError_InvalidMediaFormat);
    EXPECT_FALSE(sample);
}

TEST(SampleBuffer, CopiesWithNewTimingSharingThePixelBuffer)
{
    auto sample = wrap(makeBuffer(), {MediaTime::make(1, 30), MediaTime::make(0, 30), MediaTime::invalidTime()});
    SampleTimingInfo later {MediaTime::make(1, 30), MediaTime::make(5, 30), MediaTime::make(4, 30)};
    std::shared_ptr<SampleBuffer> copy;
    ASSERT_EQ(SampleBuffer::createCopyWithNewTiming(*sample, {&later, 1}, copy), 0);
    EXPECT_EQ(copy->imageBuffer().get(), sample->imageBuffer().get());
    EXPECT_EQ(copy->presentationTimeStamp(), MediaTime::make(5, 30));
    EXPECT_EQ(copy->decodeTimeStamp(), MediaTime::make(4, 30));
    EXPECT_EQ(sample->presentationTimeStamp(), MediaTime::make(0, 30));

    SampleTimingInfo two[2] = {later, later};
    EXPECT_EQ(SampleBuffer::createCopyWithNewTiming(*sample, two, copy), kCMSampleBufferError_InvalidEntryCount);

    ASSERT_EQ(SampleBuffer::createCopyWithNewTiming(*sample, {}, copy), 0);
    long needed = 5;
    EXPECT_EQ(copy->getSampleTimingInfoArray({}, &needed), kCMSampleBufferError_BufferHasNoSampleTimingInfo);

    std::shared_ptr<SampleBuffer> plain;
    ASSERT_EQ(SampleBuffer::createCopy(*sample, plain), 0);
    EXPECT_NE(plain, sample);
    EXPECT_EQ(plain->imageBuffer(), sample->imageBuffer());
}

TEST(SampleBuffer, InvalidationHidesContents)
{
    auto sample = wrap(makeBuffer(), {MediaTime::invalidTime(), MediaTime::make(1, 1), MediaTime::invalidTime()});
    EXPECT_EQ(sample->invalidate(), 0);
    EXPECT_EQ(sample->invalidate(), kCMSampleBufferError_Invalidated);
    EXPECT_FALSE(sample->isValid());
    EXPECT_FALSE(sample->imageBuffer());
    EXPECT_FALSE(sample->presentationTimeStamp().isValid());
    EXPECT_EQ(sample->getSampleTimingInfoArray({}, nullptr), kCMSampleBufferError_Invalidated);
    std::shared_ptr<SampleBuffer> copy;
    EXPECT_EQ(SampleBuffer::createCopy(*sample, copy), kCMSampleBufferError_Invalidated);
}

TEST(SampleBuffer, WithoutDataHasNoImageBuffer)
{
    std::shared_ptr<SampleBuffer> sample;
    ASSERT_EQ(SampleBuffer::createWithoutData({}, sample), 0);
    EXPECT_FALSE(sample->imageBuffer());
    EXPECT_EQ(sample->numSamples(), 0);
}

TEST(SampleBuffer, WrappingAWarmPoolBufferAllocatesNothing)
{
    Dictionary attributes {{kCVPixelBufferWidthKey, 1920}, {kCVPixelBufferHeightKey, 1080}};
    std::shared_ptr<PixelBufferPool> pool;
    ASSERT_EQ(PixelBufferPool::create(nullptr, &attributes, pool), kCVReturnSuccess);
    auto cycle = [&](int i) {
        std::shared_ptr<PixelBuffer> buffer;
        ASSERT_EQ(pool->createPixelBuffer(buffer), kCVReturnSuccess);
        auto sample = wrap(buffer, {MediaTime::invalidTime(), MediaTime::make(i, 60), MediaTime::invalidTime()});
        ASSERT_TRUE(sample);
    };
    cycle(0);
    std::size_t allocations = 0;
    {
        support::AllocationCount counter(support::AllocationCount::Threads::current);
        for (int i = 1; i <= 1000; ++i)
            cycle(i);
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}

TEST(SampleBuffer, TravelsBetweenThreads)
{
    Dictionary attributes {{kCVPixelBufferWidthKey, 16}, {kCVPixelBufferHeightKey, 16}};
    std::shared_ptr<PixelBufferPool> pool;
    ASSERT_EQ(PixelBufferPool::create(nullptr, &attributes, pool), kCVReturnSuccess);
    std::vector<std::shared_ptr<SampleBuffer>> samples;
    for (int i = 0; i < 100; ++i) {
        std::shared_ptr<PixelBuffer> buffer;
        ASSERT_EQ(pool->createPixelBuffer(buffer), kCVReturnSuccess);
        samples.push_back(wrap(buffer, {MediaTime::invalidTime(), MediaTime::make(i, 60), MediaTime::invalidTime()}));
    }
    // Released on another thread: buffers and blocks go back from there.
    std::thread consumer([moved = std::move(samples)]() mutable {
        for (auto& sample : moved)
            sample->invalidate();
        moved.clear();
    });
    consumer.join();
    EXPECT_EQ(pool->freeBufferCount(), pool->maximumFreeBufferCount());
}

}}
