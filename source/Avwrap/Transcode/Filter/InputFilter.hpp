#pragma once

#include "Avwrap/Identable.hpp"
#include "Avwrap/Transcode/Session/FrameReceiver.hpp"

#include <memory>
#include <string_view>

namespace avwrap {
class BufferSourceFilter;
}

namespace quillex {

class FilterGraph;

// A graph input: the receiver that feeds one buffer source of a filter graph.
// Not locked: driven only by its session's loop (see FilterGraph).
class InputFilter : public FrameReceiver, public avwrap::Identable {
public:
    enum class State { ready, unavailable, finished };

    static std::shared_ptr<InputFilter> make(const std::shared_ptr<FilterGraph>& graph, std::shared_ptr<avwrap::BufferSourceFilter> primitive);

    std::shared_ptr<FrameProvider> frameProvider() const override { return m_frameProvider.lock(); }
    void setFrameProvider(const std::shared_ptr<FrameProvider>& provider) override { m_frameProvider = provider; }

    std::shared_ptr<FilterGraph> graph() const { return m_graph.lock(); }
    void setGraph(const std::shared_ptr<FilterGraph>& graph) { m_graph = graph; }
    const std::shared_ptr<avwrap::BufferSourceFilter>& primitive() const { return m_primitive; }

    State state() const { return m_state; }
    void setState(State state) { m_state = state; }
    bool didPush() const { return m_didPush; }

    bool isFinished() const override { return m_state == State::finished; }

    // Pushes a frame into the source, or with none ends its stream. A source
    // that never received a frame is never closed: the input just finishes.
    // Throws the FFmpeg error of a refused push, changing nothing.
    void push(const std::shared_ptr<avwrap::Frame>& frame);
    void flush();

    void receive(const std::shared_ptr<avwrap::Frame>& frame) override { push(frame); }
    void finish() override { flush(); }

private:
    InputFilter(const std::shared_ptr<FilterGraph>& graph, std::shared_ptr<avwrap::BufferSourceFilter> primitive);

    std::weak_ptr<FrameProvider> m_frameProvider;
    std::weak_ptr<FilterGraph> m_graph;
    std::shared_ptr<avwrap::BufferSourceFilter> m_primitive;
    State m_state = State::ready;
    bool m_didPush = false;
};

std::string_view name(InputFilter::State state);

}
