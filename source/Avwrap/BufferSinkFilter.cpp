#include "Avwrap/BufferSinkFilter.hpp"

#include "Avwrap/AudioBufferSinkFilter.hpp"
#include "Avwrap/Encoder.hpp"
#include "Avwrap/Error.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/OptionSupporting.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"

namespace avwrap {

namespace {

const AVFilter* filterType(const char* name)
{
    const AVFilter* filter = avfilter_get_by_name(name);
    if (!filter)
        throw FilterError(FilterError::Kind::filterNotFound);
    return filter;
}

template<typename Format>
std::vector<std::int32_t> rawValues(const std::vector<Format>& formats)
{
    std::vector<std::int32_t> values;
    values.reserve(formats.size());
    for (const auto& format : formats)
        values.push_back(format.rawValue);
    return values;
}

template<typename Format>
std::vector<Format> formats(const std::vector<std::int32_t>& values)
{
    std::vector<Format> formats;
    formats.reserve(values.size());
    for (auto value : values)
        formats.push_back(Format(value));
    return formats;
}

}

BufferSinkFilter::BufferSinkFilter(const std::shared_ptr<FilterGraph>& graph, const char* type, const std::string& name)
    : Filter(graph, filterType(type), name)
{
}

std::shared_ptr<BufferSinkFilter> BufferSinkFilter::construct(const std::shared_ptr<FilterGraph>& graph, const std::string& name, const Encoder& encoder)
{
    switch (encoder.mediaType()) {
    case MediaType::video: {
        auto definition = encoder.definition();
        return VideoBufferSinkFilter::make(graph, name, definition ? definition->pixelFormats() : std::vector<PixelFormat> {});
    }
    case MediaType::audio:
        return AudioBufferSinkFilter::make(graph, name, std::vector { encoder.sampleFormat() }, std::vector { encoder.sampleRate() },
            std::vector { encoder.channelLayout() });
    default:
        throw MediaTypeError();
    }
}

bool BufferSinkFilter::isLinked() const
{
    return pointer()->nb_inputs > 0 && pointer()->inputs[0];
}

MediaType BufferSinkFilter::mediaType() const
{
    return isLinked() ? avwrapped(av_buffersink_get_type(pointer())) : MediaType::unknown;
}

Rational BufferSinkFilter::timeBase() const
{
    return isLinked() ? avwrapped(av_buffersink_get_time_base(pointer())) : Rational(0, 1);
}

Result<std::shared_ptr<Frame>> BufferSinkFilter::pull()
{
    auto frame = Frame::make();
    int code = av_buffersink_get_frame_flags(pointer(), frame->pointer(), AV_BUFFERSINK_FLAG_NO_REQUEST);
    return makeResult(code, true, true, std::move(frame));
}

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
    return formats<PixelFormat>(options::getList32(pointer(), "pix_fmts"));
}

void VideoBufferSinkFilter::setPixelFormats(const std::vector<PixelFormat>& formats)
{
    options::setList32(pointer(), "pix_fmts", rawValues(formats));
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

AudioBufferSinkFilter::AudioBufferSinkFilter(const std::shared_ptr<FilterGraph>& graph, const std::string& name)
    : BufferSinkFilter(graph, "abuffersink", name)
{
}

std::shared_ptr<AudioBufferSinkFilter> AudioBufferSinkFilter::make(const std::shared_ptr<FilterGraph>& graph, const std::string& name,
    const std::optional<std::vector<SampleFormat>>& sampleFormats, const std::optional<std::vector<int>>& sampleRates,
    const std::optional<std::vector<std::int64_t>>& channelLayouts)
{
    std::shared_ptr<AudioBufferSinkFilter> sink(new AudioBufferSinkFilter(graph, name));
    if (sampleFormats)
        sink->setSampleFormats(*sampleFormats);
    if (sampleRates)
        sink->setSampleRates(*sampleRates);
    if (channelLayouts)
        sink->setChannelLayouts(*channelLayouts);
    sink->initialize(std::nullopt);
    return sink;
}

std::vector<SampleFormat> AudioBufferSinkFilter::sampleFormats() const
{
    return formats<SampleFormat>(options::getList32(pointer(), "sample_fmts"));
}

void AudioBufferSinkFilter::setSampleFormats(const std::vector<SampleFormat>& formats)
{
    options::setList32(pointer(), "sample_fmts", rawValues(formats));
}

std::vector<std::int64_t> AudioBufferSinkFilter::channelLayouts() const
{
    return options::getList64(pointer(), "channel_layouts");
}

void AudioBufferSinkFilter::setChannelLayouts(const std::vector<std::int64_t>& layouts)
{
    options::setList64(pointer(), "channel_layouts", layouts);
}

std::vector<int> AudioBufferSinkFilter::sampleRates() const
{
    auto values = options::getList32(pointer(), "sample_rates");
    return std::vector<int>(values.begin(), values.end());
}

void AudioBufferSinkFilter::setSampleRates(const std::vector<int>& rates)
{
    options::setList32(pointer(), "sample_rates", std::vector<std::int32_t>(rates.begin(), rates.end()));
}

int AudioBufferSinkFilter::sampleRate() const { return isLinked() ? av_buffersink_get_sample_rate(pointer()) : 0; }
int AudioBufferSinkFilter::channelCount() const { return isLinked() ? av_buffersink_get_channels(pointer()) : 0; }

SampleFormat AudioBufferSinkFilter::sampleFormat() const
{
    return isLinked() ? SampleFormat(av_buffersink_get_format(pointer())) : SampleFormat::none;
}

// FFmpeg 5.1 deprecates the mask form of a channel layout; the encoder's
// channel fields still take it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::int64_t AudioBufferSinkFilter::channelLayout() const
{
    return isLinked() ? static_cast<std::int64_t>(av_buffersink_get_channel_layout(pointer())) : 0;
}
#pragma GCC diagnostic pop

}
