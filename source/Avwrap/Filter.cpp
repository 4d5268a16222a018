#include "Avwrap/Filter.hpp"

#include "Avwrap/Error.hpp"
#include "Avwrap/FilterDefinition.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/Result.hpp"

namespace avwrap {

Filter::Filter(std::shared_ptr<FilterGraph> graph, const AVFilter* filter, const std::string& name)
    : m_graph(std::move(graph))
    , m_pointer(avfilter_graph_alloc_filter(m_graph->pointer(), filter, name.c_str()))
{
    if (!m_pointer)
        handle(AVERROR(ENOMEM), false, false, std::nullopt);
}

std::shared_ptr<Filter> Filter::make(const std::shared_ptr<FilterGraph>& graph, const FilterDefinition& definition, const std::string& name)
{
    return std::shared_ptr<Filter>(new Filter(graph, definition.pointer(), name));
}

std::shared_ptr<Filter> Filter::make(const std::shared_ptr<FilterGraph>& graph, const FilterDefinition& definition,
    const std::string& name, const std::optional<KeyedMap>& arguments)
{
    auto filter = make(graph, definition, name);
    filter->initialize(arguments);
    return filter;
}

std::shared_ptr<Filter> Filter::make(const std::shared_ptr<FilterGraph>& graph, const std::string& filter,
    const std::string& name, const std::optional<KeyedMap>& arguments)
{
    auto definition = FilterDefinition::make(filter);
    if (!definition)
        throw FilterError(FilterError::Kind::filterNotFound);
    return make(graph, *definition, name, arguments);
}

void Filter::initialize(const std::optional<KeyedMap>& arguments)
{
    // The dictionary, holding whatever options the filter did not take, is freed
    // on every path by its owner.
    Dictionary dictionary = arguments ? Dictionary::construct(*arguments) : Dictionary();
    handle(avfilter_init_dict(m_pointer, dictionary.address()), false, false, std::nullopt);
}

std::string Filter::name() const
{
    return m_pointer->name ? std::string(m_pointer->name) : std::string();
}

void Filter::setName(const std::string& name)
{
    char* copy = av_strdup(name.c_str());
    if (!copy)
        return;
    av_free(m_pointer->name);
    m_pointer->name = copy;
}

}
