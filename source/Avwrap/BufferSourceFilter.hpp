#pragma once

#include "Avwrap/Filter.hpp"
#include "Avwrap/Rational.hpp"
#include "Avwrap/Result.hpp"

#include <memory>
#include <string>

namespace avwrap {

class Decoder;
class Frame;

// Where frames enter a filter graph ("buffer" and "abuffer"). Its settings are
// the context's options; the context is the only state.
// Not thread-safe: used with its graph on one thread at a time.
class BufferSourceFilter : public Filter {
public:
    // The source that takes what `decoder` produces, by its media type; throws
    // MediaTypeError for other types, FilterError or FFmpegError.
    static std::shared_ptr<BufferSourceFilter> construct(const std::shared_ptr<FilterGraph>& graph, const std::string& name, const Decoder& decoder);

    Rational timeBase() const;
    void setTimeBase(Rational timeBase);
    // How often the graph asked for a frame the source did not have since the
    // last frame was added.
    unsigned failedRequestCount() const;

    // Adds a frame (the source takes its own reference, so `frame` keeps its
    // data) and runs the graph as far as it can; a null frame ends the stream.
    // Never throws.
    Result<> push(const std::shared_ptr<Frame>& frame);
    // Ends the stream of this source.
    Result<> flush();

protected:
    // Allocates a context of the fixed filter type; throws FilterError when the
    // FFmpeg build has none.
    BufferSourceFilter(const std::shared_ptr<FilterGraph>& graph, const char* filterType, const std::string& name);
};

}
