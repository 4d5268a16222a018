#pragma once

// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Bindle/ObjectLifetime.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Studio/Workspace/Selector/Selector.hpp"

#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"

#include <memory>

namespace studio {

class Composition;

// The editing state of the workspace: which edit is under way (crop is the only one),
// the composition being edited and the crop selector, made with the editor and never
// replaced. The two cells share the editor's own lock; each access is one locked step.
class Editor : public bindle::LifetimeOwner, public std::enable_shared_from_this<Editor> {
public:
    enum class State { crop };

    class Reactive {
    public:
        explicit Reactive(std::shared_ptr<Editor> editor) : m_editor(std::move(editor)) { }
        // Its changes arrive through the editor's state signal.
        std::shared_ptr<bindle::MutablePropertyProxy<Editor, State>> state() const;

    private:
        std::shared_ptr<Editor> m_editor;
    };

    static std::shared_ptr<Editor> make();
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    std::shared_ptr<Composition> composition() const { return m_synchronized.composition.get(); }
    void setComposition(const std::shared_ptr<Composition>& composition) { m_synchronized.composition.set(composition); }
    State state() const { return m_synchronized.state.get(); }
    // A value equal to the stored one (with a single state, every value) changes and sends nothing.
    void setState(State state);
    platform::reactive::Signal<State, platform::reactive::NoError> stateChanges() const { return m_pipe.state.output; }
    Reactive reactive() { return Reactive(shared_from_this()); }

    const std::shared_ptr<Selector>& selector() const { return m_selector; }

private:
    Editor();

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<std::shared_ptr<Composition>> composition { nullptr, lock() };
        sturdel::Atomic<State> state { State::crop, lock() };
    };
    struct Pipe {
        platform::reactive::Signal<State, platform::reactive::NoError>::Pipe state
            = platform::reactive::Signal<State, platform::reactive::NoError>::pipe();
    };

    mutable Synchronized m_synchronized;
    Pipe m_pipe;
    std::shared_ptr<Selector> m_selector;
};

}
