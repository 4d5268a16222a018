#include "Internal/Extension/SampleBuffer.hpp"

#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageContext.hpp"

#include <cmath>

namespace internal {

using namespace platform::media;

void Shim<SampleBuffer>::invalidate() const
{
    // The platform's invalidation changes shared state of an immutable-looking object.
    CMErrorProtocol<CMError::SampleBuffer>::take(const_cast<SampleBuffer&>(base).invalidate());
}

std::vector<SampleTimingInfo> Shim<SampleBuffer>::sampleTimingInfos() const
{
    long count = 0;
    CMErrorProtocol<CMError::SampleBuffer>::take(base.getSampleTimingInfoArray({}, &count));
    const SampleTimingInfo zero {MediaTime::zero(), MediaTime::zero(), MediaTime::zero()};
    std::optional<std::vector<SampleTimingInfo>> entries(std::in_place, std::size_t(count), zero);
    auto status = base.getSampleTimingInfoArray(*entries, &count);
    return CMErrorProtocol<CMError::SampleBuffer>::take(status, [&] { return std::move(entries); });
}

void Shim<PixelBuffer>::attachment(std::optional<std::any> value, const std::string& key, AttachmentMode mode) const
{
    if (value && value->has_value())
        base.setAttachment(key, std::move(*value), mode);
    else
        base.removeAttachment(key);
}

FormatDescription CMFormatDescription::create(const std::shared_ptr<PixelBuffer>& imageBuffer)
{
    FormatDescription description;
    auto status = FormatDescription::createForImageBuffer(imageBuffer.get(), description);
    return CMErrorProtocol<CMError::FormatDescription>::take(status, [&] { return std::optional(description); });
}

CMSampleBuffer::Pointer CMSampleBuffer::create(std::shared_ptr<PixelBuffer> imageBuffer, const SampleTimingInfo& sampleTiming)
{
    auto description = CMFormatDescription::create(imageBuffer);
    Pointer buffer;
    auto status = SampleBuffer::createReadyWithImageBuffer(std::move(imageBuffer), description, sampleTiming, buffer);
    return CMErrorProtocol<CMError::SampleBuffer>::take(status, [&] { return std::move(buffer); });
}

CMSampleBuffer::Pointer CMSampleBuffer::create(std::shared_ptr<PixelBuffer> imageBuffer, const MediaTime& presentationTimeStamp)
{
    return create(std::move(imageBuffer), SampleTimingInfo {MediaTime::invalidTime(), presentationTimeStamp, MediaTime::invalidTime()});
}

CMSampleBuffer::Pointer CMSampleBuffer::create(std::shared_ptr<PixelBuffer> imageBuffer, double timestamp)
{
    constexpr std::int32_t timescale = 1000000000;
    double nanoseconds = std::trunc(timestamp * timescale);
    // 2^63 is the first double past the int64 range.
    if (!std::isfinite(nanoseconds) || nanoseconds >= 9223372036854775808.0 || nanoseconds < -9223372036854775808.0)
        throw CMError::SampleBuffer(CMError::SampleBuffer::Kind::sampleTimingInfoInvalid);
    return create(std::move(imageBuffer), MediaTime::make(std::int64_t(nanoseconds), timescale));
}

CMSampleBuffer::Pointer CMSampleBuffer::copy(const SampleBuffer& buffer)
{
    Pointer copy;
    auto status = SampleBuffer::createCopy(buffer, copy);
    return CMErrorProtocol<CMError::SampleBuffer>::take(status, [&] { return std::move(copy); });
}

CMSampleBuffer::Pointer CMSampleBuffer::copy(const SampleBuffer& buffer, std::span<const SampleTimingInfo> timing)
{
    Pointer copy;
    auto status = SampleBuffer::createCopyWithNewTiming(buffer, timing, copy);
    return CMErrorProtocol<CMError::SampleBuffer>::take(status, [&] { return std::move(copy); });
}

platform::graphics::CIImage CMSampleBuffer::ciImage(const SampleBuffer& buffer)
{
    auto imageBuffer = buffer.imageBuffer();
    if (!imageBuffer)
        throw CMError::Extension(CMError::Extension::Kind::cannotCreateCIImage);
    return platform::graphics::CIImage::withPixelBuffer(std::move(imageBuffer));
}

std::shared_ptr<const platform::graphics::Image> CMSampleBuffer::cgImage(const SampleBuffer& buffer,
    const platform::graphics::ImageContext& context)
{
    auto image = ciImage(buffer);
    auto result = context.createImage(image, image.extent());
    if (!result)
        throw CMError::Extension(CMError::Extension::Kind::cannotCreateCGImage);
    return result;
}

}
