#include "Avwrap/BufferSinkFilter.hpp"

#include "Avwrap/AudioBufferSinkFilter.hpp"
#include "Avwrap/Encoder.hpp"
#include "Avwrap/Error.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"

namespace avwrap {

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
    // Asked for at every pass of a session, mostly while nothing waits: a
    // kept frame serves every attempt.
    auto frame = m_frames.take([] { return Frame::make(); }, [](Frame& kept) { kept.unref(); });
    int code = av_buffersink_get_frame_flags(pointer(), frame->pointer(), AV_BUFFERSINK_FLAG_NO_REQUEST);
    return makeResult(code, true, true, std::move(frame));
}
}
