#include "Avwrap/Transcode/Filter/OutputFilter.hpp"

#include "Avwrap/BufferSinkFilter.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/Transcode/Session/FrameReceiver.hpp"
#include "Avwrap/Transcode/Session/Verbose.hpp"

namespace quillex {

OutputFilter::OutputFilter(const std::shared_ptr<FilterGraph>& graph, std::shared_ptr<avwrap::BufferSinkFilter> primitive)
    : m_primitive(std::move(primitive))
    , m_graph(graph)
{
}

std::shared_ptr<OutputFilter> OutputFilter::make(const std::shared_ptr<FilterGraph>& graph, std::shared_ptr<avwrap::BufferSinkFilter> primitive)
{
    return std::shared_ptr<OutputFilter>(new OutputFilter(graph, std::move(primitive)));
}

std::string_view name(OutputFilter::State state)
{
    return detail::nodeStateName(state);
}

void OutputFilter::pull()
{
    detail::logState("👌 Pulling frame with ", name(m_state));
    if (m_state == State::finished)
        return;
    auto result = m_primitive->pull();
    auto state = detail::nextState<State>(result);
    detail::logNewState(name(state));
    if (result.isSuccess()) {
        const auto& frame = result.value();
        for (const auto& receiver : m_frameReceivers)
            receiver->receive(frame);
    } else if (state == State::finished) {
        for (const auto& receiver : m_frameReceivers)
            receiver->finish();
    }
    m_state = state;
}

}
