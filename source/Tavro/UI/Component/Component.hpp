#pragma once

#include "Platform/UI/Control.hpp"

#include <utility>

namespace tavro {

// Makes a widget whose set-up hook must run once the object is whole (never from its
// constructor, where a subclass's override could not run), then runs it.
template<class T, class... Arguments>
T* makeInitialized(Arguments&&... arguments)
{
    auto* made = new T(std::forward<Arguments>(arguments)...);
    made->initialize();
    return made;
}

// The base of the application's own drawn controls. `make` (and every scene factory)
// calls `initialize()` once the object is whole, so a subclass's override runs; a
// constructor never calls it. Main thread only.
class Component : public platform::ui::ControlWidget {
    Q_OBJECT

public:
    template<class T = Component, class... Arguments>
    static T* make(Arguments&&... arguments)
    {
        return makeInitialized<T>(std::forward<Arguments>(arguments)...);
    }

    explicit Component(QWidget* parent = nullptr) : platform::ui::ControlWidget(parent) { }

    // The set-up step of subclasses; nothing here.
    virtual void initialize() { }
};

}
