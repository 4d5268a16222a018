#include "Avwrap/Transcode/Filter/InputFilter.hpp"

#include "Avwrap/BufferSourceFilter.hpp"
#include "Avwrap/Transcode/Session/Verbose.hpp"

namespace quillex {

InputFilter::InputFilter(const std::shared_ptr<FilterGraph>& graph, std::shared_ptr<avwrap::BufferSourceFilter> primitive)
    : m_graph(graph)
    , m_primitive(std::move(primitive))
{
}

std::shared_ptr<InputFilter> InputFilter::make(const std::shared_ptr<FilterGraph>& graph, std::shared_ptr<avwrap::BufferSourceFilter> primitive)
{
    return std::shared_ptr<InputFilter>(new InputFilter(graph, std::move(primitive)));
}

std::string_view name(InputFilter::State state)
{
    return detail::nodeStateName(state);
}

void InputFilter::push(const std::shared_ptr<avwrap::Frame>& frame)
{
    detail::logState("🚜 Pushing frame with ", name(m_state));
    if (m_state == State::finished)
        return;
    State state = State::finished;
    if (frame || m_didPush)
        state = detail::nextState<State>(m_primitive->push(frame));
    detail::logNewState(name(state));
    m_state = state;
    if (frame)
        m_didPush = true;
}

void InputFilter::flush()
{
    detail::logState("🌪 Flushing with ", name(m_state));
    if (m_state != State::finished)
        push(nullptr);
}

}
