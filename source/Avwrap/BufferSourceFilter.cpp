#include "Avwrap/BufferSourceFilter.hpp"

#include "Avwrap/AudioBufferSourceFilter.hpp"
#include "Avwrap/Decoder.hpp"
#include "Avwrap/Error.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/OptionSupporting.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"


namespace avwrap {

namespace {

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
}
