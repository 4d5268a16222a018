#pragma once

#include "Avwrap/BufferSinkFilter.hpp"
#include "Avwrap/SampleFormat.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace avwrap {

// An "abuffersink" of audio frames, optionally restricted in sample formats,
// rates and channel layouts.
class AudioBufferSinkFilter final : public BufferSinkFilter {
public:
    // Sets each given restriction, in that order; throws FilterError or FFmpegError.
    static std::shared_ptr<AudioBufferSinkFilter> make(const std::shared_ptr<FilterGraph>& graph, const std::string& name,
        const std::optional<std::vector<SampleFormat>>& sampleFormats = std::nullopt,
        const std::optional<std::vector<int>>& sampleRates = std::nullopt,
        const std::optional<std::vector<std::int64_t>>& channelLayouts = std::nullopt);

    // The restrictions; empty means none.
    std::vector<SampleFormat> sampleFormats() const;
    void setSampleFormats(const std::vector<SampleFormat>& formats);
    std::vector<std::int64_t> channelLayouts() const;
    void setChannelLayouts(const std::vector<std::int64_t>& layouts);
    std::vector<int> sampleRates() const;
    void setSampleRates(const std::vector<int>& rates);

    int sampleRate() const;
    std::int64_t channelLayout() const;
    int channelCount() const;
    SampleFormat sampleFormat() const;

private:
    AudioBufferSinkFilter(const std::shared_ptr<FilterGraph>& graph, const std::string& name);
};

}
