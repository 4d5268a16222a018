#include "Platform/Media/EncoderQuery.hpp"

#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/VideoEncoder.hpp"

#include <map>
#include <mutex>
#include <tuple>

namespace platform::media {

namespace {

std::string codecTypeText(FourCharCode codec)
{
    std::string text(4, '\0');
    for (int index = 0; index < 4; ++index)
        text[std::size_t(index)] = char((codec >> (24 - 8 * index)) & 0xff);
    return text;
}

}

EncoderQuery::Result EncoderQuery::supportedProperties(std::int32_t width, std::int32_t height, FourCharCode codec)
{
    if (width <= 0 || height <= 0 || width > PixelBuffer::maximumSide || height > PixelBuffer::maximumSide)
        return {kVTParameterErr, {}, {}};
    const detail::VideoEncoderSpec* spec = detail::videoEncoderSpec(codecTypeText(codec));
    if (!spec)
        return {kVTCouldNotFindVideoEncoderErr, {}, {}};
    const int encodedWidth = detail::encodedWidth(*spec, width);
    const int encodedHeight = detail::encodedHeight(*spec, height);

    // A trial open costs up to a tenth of a second (x265 sets up its thread pool,
    // even on one thread); what opened once opens again.
    static std::mutex mutex;
    static std::map<std::tuple<int, int, FourCharCode>, Result> cache;
    const auto key = std::make_tuple(encodedWidth, encodedHeight, codec);
    {
        std::lock_guard guard(mutex);
        if (auto found = cache.find(key); found != cache.end())
            return found->second;
    }

    Result result;
    std::string error;
    if (detail::openVideoEncoder(*spec, encodedWidth, encodedHeight, {}, false, error, true)) {
        result.status = 0;
        result.encoderID = spec->encoderName;
        result.supportedProperties.assign(spec->properties.begin(), spec->properties.end());
    } else {
        result.status = kVTCouldNotFindVideoEncoderErr;
    }
    std::lock_guard guard(mutex);
    cache.emplace(key, result);
    return result;
}

}
