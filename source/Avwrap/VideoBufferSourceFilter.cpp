#include "Avwrap/VideoBufferSourceFilter.hpp"

#include "Avwrap/OptionSupporting.hpp"

namespace avwrap {

VideoBufferSourceFilter::VideoBufferSourceFilter(const std::shared_ptr<FilterGraph>& graph, const std::string& name)
    : BufferSourceFilter(graph, "buffer", name)
{
}

std::shared_ptr<VideoBufferSourceFilter> VideoBufferSourceFilter::make(const std::shared_ptr<FilterGraph>& graph, const std::string& name,
    int width, int height, PixelFormat pixelFormat, Rational timeBase, std::optional<Rational> sampleAspectRatio, std::optional<std::string> sws)
{
    std::shared_ptr<VideoBufferSourceFilter> source(new VideoBufferSourceFilter(graph, name));
    source->setWidth(width);
    source->setHeight(height);
    source->setPixelFormat(pixelFormat);
    source->setTimeBase(timeBase);
    if (sampleAspectRatio)
        source->setSampleAspectRatio(*sampleAspectRatio);
    if (sws)
        source->setSws(*sws);
    source->initialize(std::nullopt);
    return source;
}

int VideoBufferSourceFilter::width() const { return static_cast<int>(options::getInteger(pointer(), "width")); }
void VideoBufferSourceFilter::setWidth(int width) { options::setInteger(pointer(), "width", width); }
int VideoBufferSourceFilter::height() const { return static_cast<int>(options::getInteger(pointer(), "height")); }
void VideoBufferSourceFilter::setHeight(int height) { options::setInteger(pointer(), "height", height); }
Rational VideoBufferSourceFilter::sampleAspectRatio() const { return options::getRational(pointer(), "sar"); }
void VideoBufferSourceFilter::setSampleAspectRatio(Rational ratio) { options::setRational(pointer(), "sar", ratio); }
Rational VideoBufferSourceFilter::frameRate() const { return options::getRational(pointer(), "frame_rate"); }
void VideoBufferSourceFilter::setFrameRate(Rational rate) { options::setRational(pointer(), "frame_rate", rate); }
PixelFormat VideoBufferSourceFilter::pixelFormat() const { return options::getPixelFormat(pointer(), "pix_fmt"); }
void VideoBufferSourceFilter::setPixelFormat(PixelFormat format) { options::setPixelFormat(pointer(), "pix_fmt", format); }
std::optional<std::string> VideoBufferSourceFilter::sws() const { return options::getText(pointer(), "sws_param"); }
void VideoBufferSourceFilter::setSws(const std::string& sws) { options::setText(pointer(), "sws_param", sws); }

}
