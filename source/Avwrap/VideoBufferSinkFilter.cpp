#include "Avwrap/VideoBufferSinkFilter.hpp"

#include "Avwrap/OptionSupporting.hpp"

namespace avwrap {

VideoBufferSinkFilter::VideoBufferSinkFilter(const std::shared_ptr<FilterGraph>& graph, const std::string& name)
    : BufferSinkFilter(graph, "buffersink", name)
{
}

std::shared_ptr<VideoBufferSinkFilter> VideoBufferSinkFilter::make(const std::shared_ptr<FilterGraph>& graph, const std::string& name,
    const std::optional<std::vector<PixelFormat>>& pixelFormats)
{
    std::shared_ptr<VideoBufferSinkFilter> sink(new VideoBufferSinkFilter(graph, name));
    if (pixelFormats)
        sink->setPixelFormats(*pixelFormats);
    sink->initialize(std::nullopt);
    return sink;
}

std::vector<PixelFormat> VideoBufferSinkFilter::pixelFormats() const
{
    return options::fromRawValues<PixelFormat>(options::getList32(pointer(), "pix_fmts"));
}

void VideoBufferSinkFilter::setPixelFormats(const std::vector<PixelFormat>& formats)
{
    options::setList32(pointer(), "pix_fmts", options::rawValues(formats));
}

int VideoBufferSinkFilter::width() const { return isLinked() ? av_buffersink_get_w(pointer()) : 0; }
int VideoBufferSinkFilter::height() const { return isLinked() ? av_buffersink_get_h(pointer()) : 0; }

PixelFormat VideoBufferSinkFilter::pixelFormat() const
{
    return isLinked() ? PixelFormat(av_buffersink_get_format(pointer())) : PixelFormat::none;
}

Rational VideoBufferSinkFilter::sampleAspectRatio() const
{
    return isLinked() ? avwrapped(av_buffersink_get_sample_aspect_ratio(pointer())) : Rational(0, 1);
}

}
