#pragma once

#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/Result.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace avwrap {

class BufferSinkFilter;
class BufferSourceFilter;

// Owns one libavfilter graph (avfilter_graph_free on release, which frees every
// filter context in it). Built in this order: buffer sources and sinks, `parse`,
// `configure`; then driven by `request()`, pushes into the sources and pulls from
// the sinks. Not thread-safe: built on one thread, then driven from one thread or
// serial queue at a time.
class FilterGraph {
public:
    static std::shared_ptr<FilterGraph> make();
    ~FilterGraph();
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    AVFilterGraph* pointer() const { return m_pointer; }
    // Grows by one at every failed `parse`, which frees every filter context made
    // before it: a filter made at an earlier generation is invalid.
    std::uint64_t generation() const { return m_generation; }

    // Joins `description` to the sources and sinks by label: each key of
    // `inputs` names a source feeding a labelled input of the text, each key of
    // `outputs` a sink fed by a labelled output. An unlabelled first input is
    // "in" and an unlabelled last output "out". A key the text never names is
    // dropped here and surfaces as an unconnected pad in `configure()`. Throws
    // FFmpegError; after a failure FFmpeg has freed every filter of the graph, and
    // every `Filter` made for it throws `FilterError(invalidated)` when used.
    void parse(const std::string& description, const std::map<std::string, std::shared_ptr<BufferSourceFilter>>& inputs,
        const std::map<std::string, std::shared_ptr<BufferSinkFilter>>& outputs);
    // Negotiates formats and links; throws FFmpegError. The pages of a filter's
    // large private state that are still zero then go back to the system.
    void configure();
    // Runs the graph for the sink that lags furthest behind: `success` when a sink
    // holds a frame, `unavailable` when more input is needed, `eof` once every
    // sink has ended. Never throws.
    Result<> request();

private:
    FilterGraph();

    AVFilterGraph* m_pointer;
    std::uint64_t m_generation = 0;
};

}
