#pragma once

#include "Platform/Graphics/Geometry.hpp"
#include "Platform/Media/MediaTime.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace media {

// What a reader tells about everything it delivers.
class ReaderSourceInfo {
public:
    virtual ~ReaderSourceInfo() = default;
    virtual platform::media::MediaTime duration() const = 0;

    // A fixed description.
    static std::shared_ptr<const ReaderSourceInfo> make(platform::media::MediaTime duration);
};

// What an output tells about its frames.
class OutputSourceInfo {
public:
    virtual ~OutputSourceInfo() = default;
    // Pixel size of the frames.
    virtual std::optional<platform::graphics::Size> size() const = 0;
    // Frames per second.
    virtual std::optional<double> frameRate() const = 0;
    // Four-character pixel-format code.
    virtual std::optional<std::uint32_t> pixelFormat() const = 0;
    // Pixels per point.
    virtual std::optional<double> pixelDensity() const = 0;

    static std::shared_ptr<const OutputSourceInfo> make(std::optional<platform::graphics::Size> size, std::optional<double> frameRate,
        std::optional<std::uint32_t> pixelFormat = std::nullopt, std::optional<double> pixelDensity = std::nullopt);
};

class ReaderSource {
public:
    virtual ~ReaderSource() = default;
    virtual std::shared_ptr<const ReaderSourceInfo> info() const = 0;
};

class OutputSource {
public:
    virtual ~OutputSource() = default;
    virtual std::shared_ptr<const OutputSourceInfo> info() const = 0;
};

}
