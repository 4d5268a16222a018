// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Studio/Workspace/Editor/Editor.hpp"

#include "Studio/Studio/Composition.hpp"

namespace studio {

std::shared_ptr<Editor> Editor::make()
{
    return std::shared_ptr<Editor>(new Editor());
}

Editor::Editor()
    : m_selector(Selector::make())
{
}

Editor::~Editor()
{
    m_pipe.state.input.sendCompleted();
}

void Editor::setState(State state)
{
    if (m_synchronized.state.get() == state)
        return;
    m_synchronized.state.set(state);
    m_pipe.state.input.send(state);
}

std::shared_ptr<bindle::MutablePropertyProxy<Editor, Editor::State>> Editor::Reactive::state() const
{
    return bindle::MutablePropertyProxy<Editor, State>::make(m_editor,
        bindle::PropertyAccessor<Editor, State>::of(&Editor::state, &Editor::setState), m_editor->stateChanges());
}

}
