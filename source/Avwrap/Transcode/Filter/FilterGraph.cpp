#include "Avwrap/Transcode/Filter/FilterGraph.hpp"

#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/Transcode/Session/Verbose.hpp"

namespace quillex {

std::shared_ptr<FilterGraph> FilterGraph::make(std::shared_ptr<avwrap::FilterGraph> primitive)
{
    return std::shared_ptr<FilterGraph>(new FilterGraph(std::move(primitive)));
}

std::string_view name(FilterGraph::State state)
{
    return detail::nodeStateName(state);
}

void FilterGraph::request()
{
    detail::logState("👈 Requesting frame with ", name(m_state));
    if (m_state == State::finished)
        return;
    auto state = detail::nextState<State>(m_primitive->request());
    detail::logNewState(name(state));
    m_state = state;
}

}
