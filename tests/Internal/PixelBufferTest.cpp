#include "Internal/Extension/PixelBuffer.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace internal;
using namespace platform::media;

TEST(CVBuffer, CreatesBgraByDefault)
{
    auto buffer = CVBuffer::create(32, 16);
    EXPECT_EQ(buffer->pixelFormat(), 0x42475241u);
    EXPECT_EQ(buffer->width(), 32);
    EXPECT_EQ(buffer->height(), 16);
    EXPECT_EQ(buffer->bytesPerRow() % 64, 0u);
    EXPECT_EQ(CVBuffer::size(*buffer), buffer->bytesPerRow() * 16);
    EXPECT_EQ(CVBuffer::data(*buffer), buffer->baseAddress());
    EXPECT_EQ(CVBuffer::create(4, 4, kCVPixelFormatType_32ARGB)->pixelFormat(), 32u);
}

TEST(CVBuffer, TruncatesAFractionalSize)
{
    auto buffer = CVBuffer::create(petrin::Size {640.9, 480.2});
    EXPECT_EQ(buffer->width(), 640);
    EXPECT_EQ(buffer->height(), 480);
}

TEST(CVBuffer, ThrowsKnownStatusesAsCVError)
{
    try {
        CVBuffer::create(0, 10);
        FAIL() << "no throw";
    } catch (const CVError& error) {
        EXPECT_EQ(error.kind(), CVError::Kind::invalidArgument);
        EXPECT_EQ(error.code(), -6661);
        EXPECT_EQ(error.description(), "Invalid function parameter. For example, out of range or the wrong type.");
    }
    EXPECT_THROW(CVBuffer::create(petrin::Size {NAN, 10}), CVError);
    EXPECT_THROW(CVBuffer::create(petrin::Size {1e300, 10}), CVError);
    EXPECT_THROW(CVBuffer::create(20000, 10), CVError);
}

TEST(CVBuffer, ThrowsUnknownStatusesAsItsOwnCase)
{
    for (std::int32_t status : {-1, -6664, 0, -12799}) {
        try {
            CVBuffer::throwCreationFailure(status);
        } catch (const CVBuffer::Error& error) {
            EXPECT_EQ(error.kind(), CVBuffer::Error::Kind::cannotCreate);
            EXPECT_EQ(error.cvErrorCode(), status);
        }
        try {
            CVPixelBufferPool::throwPixelBufferFailure(status);
        } catch (const CVPixelBufferPool::Error& error) {
            EXPECT_EQ(error.kind(), CVPixelBufferPool::Error::Kind::cannotCreatePixelBuffer);
            EXPECT_EQ(error.cvErrorCode(), status);
        }
        try {
            CVPixelBufferPool::throwCreationFailure(status);
        } catch (const CVPixelBufferPool::Error& error) {
            EXPECT_EQ(error.kind(), CVPixelBufferPool::Error::Kind::cannotCreate);
            EXPECT_EQ(error.cvErrorCode(), status);
        }
    }
    EXPECT_THROW(CVPixelBufferPool::throwPixelBufferFailure(-6662), CVError);
}

TEST(CVBuffer, LocksAndUnlocksOrThrows)
{
    auto buffer = CVBuffer::create(4, 4);
    EXPECT_THROW(CVBuffer::unlock(*buffer), CVBuffer::Error);
    CVBuffer::lock(*buffer);
    EXPECT_EQ(buffer->lockCount(), 1);
    CVBuffer::unlock(*buffer);
    EXPECT_EQ(buffer->lockCount(), 0);
    try {
        CVBuffer::unlock(*buffer);
    } catch (const CVBuffer::Error& error) {
        EXPECT_EQ(error.kind(), CVBuffer::Error::Kind::cannotUnlock);
    }
}

TEST(CVPixelBufferPool, CreatesAndHandsOutBuffers)
{
    auto pool = CVPixelBufferPool::create(std::nullopt,
        Dictionary {{kCVPixelBufferWidthKey, 1920.0}, {kCVPixelBufferHeightKey, 1080.0}});
    auto buffer = CVPixelBufferPool::pixelBuffer(*pool);
    EXPECT_EQ(buffer->width(), 1920);
    EXPECT_EQ(buffer->pixelFormat(), kCVPixelFormatType_32BGRA);
    EXPECT_THROW(CVPixelBufferPool::create(std::nullopt, std::nullopt), CVError);
    try {
        CVPixelBufferPool::create(Dictionary {{kCVPixelBufferPoolMinimumBufferCountKey, -3}},
            Dictionary {{kCVPixelBufferWidthKey, 4}, {kCVPixelBufferHeightKey, 4}});
        FAIL() << "no throw";
    } catch (const CVError& error) {
        EXPECT_EQ(error.kind(), CVError::Kind::invalidPoolAttributes);
    }
}
