#pragma once

#include "Avwrap/Identable.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace avwrap {
class FilterGraph;
}

namespace quillex {

class InputFilter;
class OutputFilter;

// A libavfilter graph as a node of a transcoding session, with the graph inputs
// that feed its buffer sources and the graph outputs that drain its sinks.
// Not locked: built by its owner before the session starts, then driven only by
// the session's loop, one call at a time. Owns its inputs and outputs; they
// point back weakly.
class FilterGraph : public avwrap::Identable {
public:
    enum class State { ready, unavailable, finished };

    static std::shared_ptr<FilterGraph> make(std::shared_ptr<avwrap::FilterGraph> primitive);

    State state() const { return m_state; }
    void setState(State state) { m_state = state; }

    const std::shared_ptr<avwrap::FilterGraph>& primitive() const { return m_primitive; }

    std::vector<std::shared_ptr<InputFilter>>& inputs() { return m_inputs; }
    const std::vector<std::shared_ptr<InputFilter>>& inputs() const { return m_inputs; }
    void setInputs(std::vector<std::shared_ptr<InputFilter>> inputs) { m_inputs = std::move(inputs); }

    std::vector<std::shared_ptr<OutputFilter>>& outputs() { return m_outputs; }
    const std::vector<std::shared_ptr<OutputFilter>>& outputs() const { return m_outputs; }
    void setOutputs(std::vector<std::shared_ptr<OutputFilter>> outputs) { m_outputs = std::move(outputs); }

    // Runs the graph once; a finished graph makes no FFmpeg call. Throws the
    // FFmpeg error of a failed run, leaving the state as it was.
    void request();

private:
    explicit FilterGraph(std::shared_ptr<avwrap::FilterGraph> primitive) : m_primitive(std::move(primitive)) { }

    State m_state = State::ready;
    std::shared_ptr<avwrap::FilterGraph> m_primitive;
    std::vector<std::shared_ptr<InputFilter>> m_inputs;
    std::vector<std::shared_ptr<OutputFilter>> m_outputs;
};

std::string_view name(FilterGraph::State state);

}
