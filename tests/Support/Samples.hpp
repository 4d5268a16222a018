#pragma once

// Header-only: binaries that include it link PlatformMedia themselves.

#include "Platform/Media/FormatDescription.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Process.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace support {

// A 32-bit sample whose pixel (x, y) holds `color(x, y)` as A,R,G,B (whatever the
// buffer's byte order), presented at value/timescale.
inline std::shared_ptr<platform::media::SampleBuffer> makeSample(int width, int height, std::int64_t value, std::int32_t timescale,
    const std::function<std::uint32_t(int, int)>& color, platform::media::FourCharCode format = platform::media::kCVPixelFormatType_32ARGB)
{
    using namespace platform::media;
    std::shared_ptr<PixelBuffer> buffer;
    if (PixelBuffer::create(width, height, format, nullptr, buffer) != kCVReturnSuccess)
        return nullptr;
    const PixelLayout layout = pixelLayout(format);
    auto* base = static_cast<std::uint8_t*>(buffer->baseAddress());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = color(x, y);
            std::uint8_t* pixel = base + std::size_t(y) * buffer->bytesPerRow() + std::size_t(x) * 4;
            pixel[layout.alpha] = std::uint8_t(argb >> 24);
            pixel[layout.red] = std::uint8_t(argb >> 16);
            pixel[layout.green] = std::uint8_t(argb >> 8);
            pixel[layout.blue] = std::uint8_t(argb);
        }
    FormatDescription description;
    std::shared_ptr<SampleBuffer> sample;
    FormatDescription::createForImageBuffer(buffer.get(), description);
    SampleBuffer::createReadyWithImageBuffer(buffer, description,
        {MediaTime::invalidTime(), MediaTime::make(value, timescale), MediaTime::invalidTime()}, sample);
    return sample;
}

// A smooth picture that moves with `frame`: codecs keep it within a few levels.
inline std::uint32_t gradient(int x, int y, int frame = 0)
{
    return 0xff000000u | (std::uint32_t((x + frame) & 0xff) << 16) | (std::uint32_t(y & 0xff) << 8) | std::uint32_t(((x + y) / 2) & 0xff);
}

// ffprobe's JSON about the first video stream, its frames and the format.
inline nlohmann::json probeMovie(const std::string& path)
{
    const std::string text = ffprobe({"-print_format", "json", "-count_frames", "-show_streams", "-show_format", "-show_frames",
        "-select_streams", "v:0", path});
    auto json = nlohmann::json::parse(text, nullptr, false);
    return json.is_discarded() ? nlohmann::json::object() : json;
}

}
