#include "Avwrap/BufferSourceFilter.hpp"

#include "Avwrap/AudioBufferSourceFilter.hpp"
#include "Avwrap/Decoder.hpp"
#include "Avwrap/Error.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/OptionSupporting.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"

#include <charconv>

namespace avwrap {

namespace {

const AVFilter* filterType(const char* name)
{
    const AVFilter* filter = avfilter_get_by_name(name);
    if (!filter)
        throw FilterError(FilterError::Kind::filterNotFound);
    return filter;
}

// The source keeps its own reference to the frame's buffers (no copy, the
// caller's frame stays usable) and runs the graph before returning.
constexpr int pushFlags = AV_BUFFERSRC_FLAG_PUSH | AV_BUFFERSRC_FLAG_KEEP_REF;
static_assert(pushFlags == 12);

}

BufferSourceFilter::BufferSourceFilter(const std::shared_ptr<FilterGraph>& graph, const char* type, const std::string& name)
    : Filter(graph, filterType(type), name)
{
}

std::shared_ptr<BufferSourceFilter> BufferSourceFilter::construct(const std::shared_ptr<FilterGraph>& graph, const std::string& name, const Decoder& decoder)
{
    switch (decoder.mediaType()) {
    case MediaType::video:
        return VideoBufferSourceFilter::make(graph, name, decoder.width(), decoder.height(), decoder.pixelFormat(),
            decoder.timeBase(), decoder.sampleAspectRatio());
    case MediaType::audio:
        return AudioBufferSourceFilter::make(graph, name, decoder.sampleFormat(), decoder.timeBase(), decoder.channelLayout(),
            decoder.sampleRate());
    default:
        throw MediaTypeError();
    }
}

Rational BufferSourceFilter::timeBase() const
{
    return options::getRational(pointer(), "time_base");
}

void BufferSourceFilter::setTimeBase(Rational timeBase)
{
    options::setRational(pointer(), "time_base", timeBase);
}

unsigned BufferSourceFilter::failedRequestCount() const
{
    return av_buffersrc_get_nb_failed_requests(pointer());
}

Result<> BufferSourceFilter::push(const std::shared_ptr<Frame>& frame)
{
    return makeResult(av_buffersrc_add_frame_flags(pointer(), frame ? frame->pointer() : nullptr, pushFlags), true, true);
}

Result<> BufferSourceFilter::flush()
{
    return push(nullptr);
}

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

AudioBufferSourceFilter::AudioBufferSourceFilter(const std::shared_ptr<FilterGraph>& graph, const std::string& name)
    : BufferSourceFilter(graph, "abuffer", name)
{
}

std::shared_ptr<AudioBufferSourceFilter> AudioBufferSourceFilter::make(const std::shared_ptr<FilterGraph>& graph, const std::string& name,
    SampleFormat sampleFormat, Rational timeBase, std::int64_t channelLayout, std::optional<int> sampleRate)
{
    std::shared_ptr<AudioBufferSourceFilter> source(new AudioBufferSourceFilter(graph, name));
    source->setSampleFormat(sampleFormat);
    source->setTimeBase(timeBase);
    source->setChannelLayout(channelLayout);
    if (sampleRate)
        source->setSampleRate(*sampleRate);
    source->initialize(std::nullopt);
    return source;
}

int AudioBufferSourceFilter::sampleRate() const { return static_cast<int>(options::getInteger(pointer(), "sample_rate")); }
void AudioBufferSourceFilter::setSampleRate(int rate) { options::setInteger(pointer(), "sample_rate", rate); }
SampleFormat AudioBufferSourceFilter::sampleFormat() const { return options::getSampleFormat(pointer(), "sample_fmt"); }
void AudioBufferSourceFilter::setSampleFormat(SampleFormat format) { options::setSampleFormat(pointer(), "sample_fmt", format); }

std::optional<std::int64_t> AudioBufferSourceFilter::channelLayout() const
{
    auto text = options::getText(pointer(), "channel_layout");
    if (!text)
        return std::nullopt;
    std::int64_t layout = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), layout);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return layout;
}

void AudioBufferSourceFilter::setChannelLayout(std::int64_t layout)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, layout).ptr;
    options::setText(pointer(), "channel_layout", std::string(digits, end));
}

}
