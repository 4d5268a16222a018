#pragma once

#include "Avwrap/BufferSourceFilter.hpp"
#include "Avwrap/SampleFormat.hpp"

#include <cstdint>
#include <optional>

namespace avwrap {

// An "abuffer" source of audio frames.
class AudioBufferSourceFilter final : public BufferSourceFilter {
public:
    // Sets sample format, time base and channel layout (as decimal text), then
    // the sample rate when given, and initialises the context; throws
    // FilterError or FFmpegError.
    static std::shared_ptr<AudioBufferSourceFilter> make(const std::shared_ptr<FilterGraph>& graph, const std::string& name,
        SampleFormat sampleFormat, Rational timeBase, std::int64_t channelLayout, std::optional<int> sampleRate = std::nullopt);

    int sampleRate() const;
    void setSampleRate(int rate);
    SampleFormat sampleFormat() const;
    void setSampleFormat(SampleFormat format);
    // None when the option does not hold a decimal number.
    std::optional<std::int64_t> channelLayout() const;
    void setChannelLayout(std::int64_t layout);

private:
    AudioBufferSourceFilter(const std::shared_ptr<FilterGraph>& graph, const std::string& name);
};

}
