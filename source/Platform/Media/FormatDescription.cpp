#include "Platform/Media/FormatDescription.hpp"

#include "Platform/Media/PixelBuffer.hpp"

namespace platform::media {

OSStatus FormatDescription::createForImageBuffer(const PixelBuffer* imageBuffer, FormatDescription& description)
{
    if (!imageBuffer)
        return kCMFormatDescriptionError_InvalidParameter;
    description = {kCMMediaType_Video, imageBuffer->pixelFormat(), imageBuffer->width(), imageBuffer->height()};
    return 0;
}

bool FormatDescription::matchesImageBuffer(const PixelBuffer& imageBuffer) const
{
    return mediaType == kCMMediaType_Video && mediaSubType == imageBuffer.pixelFormat()
        && width == imageBuffer.width() && height == imageBuffer.height();
}

}
