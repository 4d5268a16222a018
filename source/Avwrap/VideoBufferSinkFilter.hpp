#pragma once

#include "Avwrap/BufferSinkFilter.hpp"
#include "Avwrap/PixelFormat.hpp"

#include <optional>
#include <vector>

namespace avwrap {

// A "buffersink" of video frames, optionally restricted to some pixel formats.
class VideoBufferSinkFilter final : public BufferSinkFilter {
public:
    // Throws FilterError or FFmpegError.
    static std::shared_ptr<VideoBufferSinkFilter> make(const std::shared_ptr<FilterGraph>& graph, const std::string& name,
        const std::optional<std::vector<PixelFormat>>& pixelFormats = std::nullopt);

    // The restriction; empty means none.
    std::vector<PixelFormat> pixelFormats() const;
    void setPixelFormats(const std::vector<PixelFormat>& formats);

    int width() const;
    int height() const;
    PixelFormat pixelFormat() const;
    Rational sampleAspectRatio() const;

private:
    VideoBufferSinkFilter(const std::shared_ptr<FilterGraph>& graph, const std::string& name);
};

}
