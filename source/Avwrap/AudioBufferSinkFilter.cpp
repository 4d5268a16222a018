#include "Avwrap/AudioBufferSinkFilter.hpp"

#include "Avwrap/OptionSupporting.hpp"

namespace avwrap {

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
    return options::fromRawValues<SampleFormat>(options::getList32(pointer(), "sample_fmts"));
}

void AudioBufferSinkFilter::setSampleFormats(const std::vector<SampleFormat>& formats)
{
    options::setList32(pointer(), "sample_fmts", options::rawValues(formats));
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
