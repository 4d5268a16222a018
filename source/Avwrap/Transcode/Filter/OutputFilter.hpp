#pragma once

#include "Avwrap/Identable.hpp"
#include "Avwrap/Transcode/Session/FrameProvider.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace avwrap {
class BufferSinkFilter;
}

namespace quillex {

class FilterGraph;

// A graph output: the provider that takes frames out of one buffer sink of a
// filter graph and hands them to its receivers (the encoding streams).
// Not locked: driven only by its session's loop (see FilterGraph).
class OutputFilter : public FrameProvider, public avwrap::Identable {
public:
    enum class State { ready, unavailable, finished };

    static std::shared_ptr<OutputFilter> make(const std::shared_ptr<FilterGraph>& graph, std::shared_ptr<avwrap::BufferSinkFilter> primitive);

    std::vector<std::shared_ptr<FrameReceiver>> frameReceivers() const override { return m_frameReceivers; }
    void setFrameReceivers(std::vector<std::shared_ptr<FrameReceiver>> receivers) override { m_frameReceivers = std::move(receivers); }

    const std::shared_ptr<avwrap::BufferSinkFilter>& primitive() const { return m_primitive; }
    std::shared_ptr<FilterGraph> graph() const { return m_graph.lock(); }
    void setGraph(const std::shared_ptr<FilterGraph>& graph) { m_graph = graph; }

    State state() const { return m_state; }
    void setState(State state) { m_state = state; }

    bool isReady() const override { return m_state != State::finished; }
    bool isFinished() const override { return m_state == State::finished; }

    // Takes one frame out of the sink (never running the graph) and hands it to
    // every receiver, or their end once the sink has ended. A receiver's throw
    // stops the delivery and leaves the state as it was.
    void pull();
    void provide() override { pull(); }

private:
    OutputFilter(const std::shared_ptr<FilterGraph>& graph, std::shared_ptr<avwrap::BufferSinkFilter> primitive);

    std::vector<std::shared_ptr<FrameReceiver>> m_frameReceivers;
    std::shared_ptr<avwrap::BufferSinkFilter> m_primitive;
    std::weak_ptr<FilterGraph> m_graph;
    State m_state = State::ready;
};

std::string_view name(OutputFilter::State state);

}
