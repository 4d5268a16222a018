#include "Avwrap/AudioBufferSourceFilter.hpp"

#include "Avwrap/OptionSupporting.hpp"

#include <charconv>

namespace avwrap {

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
