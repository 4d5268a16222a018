#pragma once

#include "Avwrap/BufferSourceFilter.hpp"
#include "Avwrap/PixelFormat.hpp"

#include <optional>

namespace avwrap {

// A "buffer" source of video frames.
class VideoBufferSourceFilter final : public BufferSourceFilter {
public:
    // Sets size, pixel format and time base, then the sample aspect ratio and
    // scaler parameters when given, and initialises the context; throws
    // FilterError or FFmpegError.
    static std::shared_ptr<VideoBufferSourceFilter> make(const std::shared_ptr<FilterGraph>& graph, const std::string& name,
        int width, int height, PixelFormat pixelFormat, Rational timeBase,
        std::optional<Rational> sampleAspectRatio = std::nullopt, std::optional<std::string> sws = std::nullopt);

    int width() const;
    void setWidth(int width);
    int height() const;
    void setHeight(int height);
    Rational sampleAspectRatio() const;
    void setSampleAspectRatio(Rational ratio);
    Rational frameRate() const;
    void setFrameRate(Rational rate);
    PixelFormat pixelFormat() const;
    void setPixelFormat(PixelFormat format);
    // None when this FFmpeg build has no scaler parameters option.
    std::optional<std::string> sws() const;
    void setSws(const std::string& sws);

private:
    VideoBufferSourceFilter(const std::shared_ptr<FilterGraph>& graph, const std::string& name);
};

}
