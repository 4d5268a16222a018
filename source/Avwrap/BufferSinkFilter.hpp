#pragma once

#include "Avwrap/Filter.hpp"
#include "Avwrap/MediaType.hpp"
#include "Avwrap/Rational.hpp"
#include "Avwrap/Recycling.hpp"
#include "Avwrap/Result.hpp"

#include <memory>
#include <string>

namespace avwrap {

class Encoder;
class Frame;

// Where filtered frames leave a filter graph ("buffersink" and "abuffersink").
// The negotiated values describe the link that feeds the sink: they are
// meaningful once the graph is configured, and read as zero or none before the
// sink is linked. Not thread-safe: used with its graph on one thread at a time.
class BufferSinkFilter : public Filter {
public:
    // The sink that delivers what `encoder` accepts, by its media type; throws
    // MediaTypeError for other types, FilterError or FFmpegError.
    static std::shared_ptr<BufferSinkFilter> construct(const std::shared_ptr<FilterGraph>& graph, const std::string& name, const Encoder& encoder);

    MediaType mediaType() const;
    Rational timeBase() const;

    // Takes a frame already waiting in the sink, never running the graph:
    // `unavailable` when none waits, `eof` once the sink's stream has ended.
    // The frame object is used again by a later pull once nobody else holds it
    // (see Recycler): keep its data with av_frame_ref to hold it longer without
    // the object. Never throws.
    Result<std::shared_ptr<Frame>> pull();

protected:
    // Allocates a context of the fixed filter type; throws FilterError when the
    // FFmpeg build has none.
    BufferSinkFilter(const std::shared_ptr<FilterGraph>& graph, const char* filterType, const std::string& name);
    // Whether a link feeds the sink yet; FFmpeg's accessors read through it.
    bool isLinked() const;

private:
    Recycler<Frame> m_frames;
};

}
