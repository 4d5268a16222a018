#pragma once

#include "Avwrap/Dictionary.hpp"
#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/Identable.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace avwrap {

class FilterDefinition;
class FilterGraph;

// One filter context inside a filter graph. The graph owns and frees the context;
// the filter keeps its graph alive so the context stays valid for as long as the
// filter object exists. A failed `FilterGraph::parse` frees every context of the
// graph: from then on every use of a filter made before it throws
// `FilterError(invalidated)` instead of touching freed memory.
// Not thread-safe: used with its graph on one thread at a time.
class Filter : public Identifiable {
public:
    // A context allocated under the instance name, not yet initialised.
    static std::shared_ptr<Filter> make(const std::shared_ptr<FilterGraph>& graph, const FilterDefinition& definition, const std::string& name);
    // Allocated and initialised with `arguments` (option name → text); throws
    // FFmpegError when FFmpeg refuses them.
    static std::shared_ptr<Filter> make(const std::shared_ptr<FilterGraph>& graph, const FilterDefinition& definition,
        const std::string& name, const std::optional<KeyedMap>& arguments);
    // As above with the filter type named; throws FilterError when there is none.
    static std::shared_ptr<Filter> make(const std::shared_ptr<FilterGraph>& graph, const std::string& filter,
        const std::string& name, const std::optional<KeyedMap>& arguments);

    ~Filter() override = default;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Throws `FilterError(invalidated)` after a failed parse of the graph.
    AVFilterContext* pointer() const;
    bool isValid() const;
    const std::shared_ptr<FilterGraph>& graph() const { return m_graph; }

    // The context's instance name.
    std::string name() const;
    void setName(const std::string& name);

protected:
    // Allocates the context; throws FFmpegError when FFmpeg cannot.
    Filter(std::shared_ptr<FilterGraph> graph, const AVFilter* filter, const std::string& name);
    // The filter type of that name; throws FilterError when libavfilter has none.
    static const AVFilter* filterType(const char* name);
    // Initialises the context with the options of `arguments`; throws FFmpegError.
    void initialize(const std::optional<KeyedMap>& arguments);

private:
    std::shared_ptr<FilterGraph> m_graph;
    AVFilterContext* m_pointer;
    std::uint64_t m_generation;
};

}
