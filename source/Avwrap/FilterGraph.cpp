#include "Avwrap/FilterGraph.hpp"

#include "Avwrap/BufferSinkFilter.hpp"
#include "Avwrap/BufferSourceFilter.hpp"
#include "Avwrap/FilterInOut.hpp"
#include "Avwrap/Memory.hpp"

#include <vector>

namespace avwrap {

namespace {

// Private state above this size is looked through for pages it zeroed and never used.
constexpr int largeState = 1 << 20;

template<typename Filter>
FilterInOut::NativeList padList(const std::map<std::string, std::shared_ptr<Filter>>& filters)
{
    std::vector<std::shared_ptr<FilterInOut>> entries;
    for (const auto& [label, filter] : filters)
        entries.push_back(FilterInOut::make(label, filter, 0));
    if (entries.empty())
        return nullptr;
    return connected(entries).front()->makeNativeList();
}

}

FilterGraph::FilterGraph()
    : m_pointer(avfilter_graph_alloc())
{
    if (!m_pointer)
        handle(AVERROR(ENOMEM), false, false, std::nullopt);
}

FilterGraph::~FilterGraph()
{
    avfilter_graph_free(&m_pointer);
}

std::shared_ptr<FilterGraph> FilterGraph::make()
{
    return std::shared_ptr<FilterGraph>(new FilterGraph());
}

void FilterGraph::parse(const std::string& description, const std::map<std::string, std::shared_ptr<BufferSourceFilter>>& inputs,
    const std::map<std::string, std::shared_ptr<BufferSinkFilter>>& outputs)
{
    auto sinkList = padList(outputs);
    auto sourceList = padList(inputs);
    if ((!outputs.empty() && !sinkList) || (!inputs.empty() && !sourceList))
        handle(AVERROR(ENOMEM), false, false, std::nullopt);
    // FFmpeg names open pads as seen from the text: the sinks take the text's
    // outputs (its `inputs` parameter) and the sources feed its inputs. It frees
    // both lists whether it succeeds or fails.
    int result = avfilter_graph_parse(m_pointer, description.c_str(), sinkList.release(), sourceList.release(), nullptr);
    if (result < 0)
        ++m_generation;
    handle(result, false, false, std::nullopt);
}

void FilterGraph::configure()
{
    handle(avfilter_graph_config(m_pointer, nullptr), false, false, std::nullopt);
    // Set up and not yet run: nothing else touches the filters' state.
    for (unsigned index = 0; index < m_pointer->nb_filters; ++index) {
        const AVFilterContext* filter = m_pointer->filters[index];
        if (filter->priv && filter->filter->priv_size >= largeState)
            releaseZeroPages(filter->priv, std::size_t(filter->filter->priv_size));
    }
}

Result<> FilterGraph::request()
{
    return makeResult(avfilter_graph_request_oldest(m_pointer), true, true);
}

}
