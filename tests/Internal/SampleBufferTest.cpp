#include "Internal/Extension/ColorSpace.hpp"
#include "Internal/Extension/PixelBuffer.hpp"
#include "Internal/Extension/SampleBuffer.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageContext.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace internal;
using namespace platform::media;

TEST(CMSampleBuffer, StampsSecondsInNanoseconds)
{
    auto sample = CMSampleBuffer::create(CVBuffer::create(4, 4), 1.5);
    auto time = shim(*sample).presentationTimeStamp();
    EXPECT_EQ(time.value, 1500000000);
    EXPECT_EQ(time.timescale, 1000000000);
    EXPECT_FALSE(shim(*sample).duration().isValid());
    EXPECT_FALSE(shim(*sample).decodeTimeStamp().isValid());
    EXPECT_FALSE(shim(*sample).outputDecodeTimeStamp().isValid());
    EXPECT_EQ(shim(*sample).numSamples(), 1);

    EXPECT_EQ(shim(*CMSampleBuffer::create(CVBuffer::create(4, 4), 0.0000000019)).presentationTimeStamp().value, 1);
    EXPECT_EQ(shim(*CMSampleBuffer::create(CVBuffer::create(4, 4), -0.0000000019)).presentationTimeStamp().value, -1);
}

TEST(CMSampleBuffer, RefusesTimesThatAreNoNanosecondCount)
{
    for (double seconds : {double(NAN), double(INFINITY), 1e11}) {
        try {
            CMSampleBuffer::create(CVBuffer::create(4, 4), seconds);
            FAIL() << seconds;
        } catch (const CMError::SampleBuffer& error) {
            EXPECT_EQ(error.kind(), CMError::SampleBuffer::Kind::sampleTimingInfoInvalid);
        }
    }
}

TEST(CMSampleBuffer, ThrowsFormatDescriptionErrorsForAMissingBuffer)
{
    try {
        CMSampleBuffer::create(nullptr, MediaTime::make(1, 1));
        FAIL() << "no throw";
    } catch (const CMError::FormatDescription& error) {
        EXPECT_EQ(error.kind(), CMError::FormatDescription::Kind::invalidParameter);
    }
}

TEST(CMSampleBuffer, CopiesWithNewTimingKeepingThePixelBuffer)
{
    auto buffer = CVBuffer::create(4, 4);
    auto sample = CMSampleBuffer::create(buffer, 1.5);
    SampleTimingInfo timing {MediaTime::make(1, 30), MediaTime::make(2, 1), MediaTime::make(2, 1)};
    auto copy = CMSampleBuffer::copy(*sample, {&timing, 1});
    EXPECT_EQ(shim(*copy).imageBuffer(), buffer);
    EXPECT_EQ(shim(*copy).imageBuffer(), shim(*sample).imageBuffer());
    auto infos = shim(*copy).sampleTimingInfos();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], timing);
    EXPECT_EQ(shim(*CMSampleBuffer::copy(*sample)).presentationTimeStamp(), MediaTime::make(3, 2));

    SampleTimingInfo two[2] = {timing, timing};
    try {
        CMSampleBuffer::copy(*sample, two);
        FAIL() << "no throw";
    } catch (const CMError::SampleBuffer& error) {
        EXPECT_EQ(error.kind(), CMError::SampleBuffer::Kind::invalidEntryCount);
    }
}

TEST(CMSampleBuffer, InvalidatesThroughTheStatusFamily)
{
    auto sample = CMSampleBuffer::create(CVBuffer::create(4, 4), 0.0);
    shim(*sample).invalidate();
    try {
        shim(*sample).invalidate();
        FAIL() << "no throw";
    } catch (const CMError::SampleBuffer& error) {
        EXPECT_EQ(error.kind(), CMError::SampleBuffer::Kind::invalidated);
        EXPECT_EQ(error.description(), "The sample buffer was invalidated.");
    }
    EXPECT_THROW(shim(*sample).sampleTimingInfos(), CMError::SampleBuffer);
    EXPECT_THROW(CMSampleBuffer::copy(*sample), CMError::SampleBuffer);
}

TEST(CMSampleBuffer, MakesImagesOfItsPixelBuffer)
{
    std::shared_ptr<SampleBuffer> empty;
    ASSERT_EQ(SampleBuffer::createWithoutData({}, empty), 0);
    try {
        CMSampleBuffer::ciImage(*empty);
        FAIL() << "no throw";
    } catch (const CMError::Extension& error) {
        EXPECT_EQ(error.kind(), CMError::Extension::Kind::cannotCreateCIImage);
        EXPECT_EQ(error.code(), 0);
    }
    auto context = platform::graphics::ImageContext::make();
    EXPECT_THROW(CMSampleBuffer::cgImage(*empty, *context), CMError::Extension);

    auto buffer = CVBuffer::create(3, 2, kCVPixelFormatType_32BGRA);
    platform::graphics::writePixel(*buffer, 2, 1, {10, 20, 30, 255});
    auto sample = CMSampleBuffer::create(buffer, 0.0);
    auto recipe = CMSampleBuffer::ciImage(*sample);
    EXPECT_EQ(recipe.pixelBuffer(), buffer);
    auto image = CMSampleBuffer::cgImage(*sample, *context);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->pixel(2, 1), (platform::graphics::Pixel {10, 20, 30, 255}));
}

TEST(Shim, ReadsAndWritesPixelBufferAttachments)
{
    auto buffer = CVBuffer::create(4, 4);
    EXPECT_TRUE(shim(*buffer).attachments(AttachmentMode::shouldPropagate).empty());
    EXPECT_TRUE(shim(*buffer).attachments(AttachmentMode::shouldNotPropagate).empty());

    shim(*buffer).attachment(std::any(CGColorSpace::shared().sRGB), kCVImageBufferCGColorSpaceKey, AttachmentMode::shouldPropagate);
    EXPECT_EQ(shim(*buffer).attachment<CGColorSpace>(kCVImageBufferCGColorSpaceKey), CGColorSpace::shared().sRGB);
    EXPECT_FALSE(shim(*buffer).attachment<CFData>(kCVImageBufferCGColorSpaceKey));
    EXPECT_EQ(shim(*buffer).attachments(AttachmentMode::shouldPropagate).size(), 1u);

    shim(*buffer).attachment(std::nullopt, kCVImageBufferCGColorSpaceKey, AttachmentMode::shouldPropagate);
    EXPECT_FALSE(shim(*buffer).attachment(kCVImageBufferCGColorSpaceKey));
}
