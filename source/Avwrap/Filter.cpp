#include "Avwrap/Filter.hpp"

#include "Avwrap/Error.hpp"
#include "Avwrap/FilterDefinition.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/Result.hpp"

namespace avwrap {

const AVFilter* Filter::filterType(const char* name)
{
    const AVFilter* filter = avfilter_get_by_name(name);
    if (!filter)
        throw FilterError(FilterError::Kind::filterNotFound);
    return filter;
}

Filter::Filter(std::shared_ptr<FilterGraph> graph, const AVFilter* filter, const std::string& name)
    : m_graph(std::move(graph))
    , m_pointer(avfilter_graph_alloc_filter(m_graph->pointer(), filter, name.c_str()))
    , m_generation(m_graph->generation())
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

bool Filter::isValid() const
{
    return m_generation == m_graph->generation();
}

AVFilterContext* Filter::pointer() const
{
    if (!isValid())
        throw FilterError(FilterError::Kind::invalidated);
    return m_pointer;
}

void Filter::initialize(const std::optional<KeyedMap>& arguments)
{
    // The dictionary, holding whatever options the filter did not take, is freed
    // on every path by its owner.
    Dictionary dictionary = arguments ? Dictionary::construct(*arguments) : Dictionary();
    handle(avfilter_init_dict(pointer(), dictionary.address()), false, false, std::nullopt);
}

std::string Filter::name() const
{
    auto* context = pointer();
    return context->name ? std::string(context->name) : std::string();
}

void Filter::setName(const std::string& name)
{
    auto* context = pointer();
    char* copy = av_strdup(name.c_str());
    if (!copy)
        return;
    av_free(context->name);
    context->name = copy;
}

}
