#pragma once

#include "Platform/UI/Control.hpp"

#include <utility>

namespace tavro {

// The base of the application's own drawn controls. `make` (and every scene factory)
// calls `initialize()` once the object is whole, so a subclass's override runs; a
// constructor never calls it. Main thread only.
class Component : public platform::ui::ControlWidget {
    Q_OBJECT

public:
    template<class T = Component, class... Arguments>
    static T* make(Arguments&&... arguments)
    {
        auto* component = new T(std::forward<Arguments>(arguments)...);
        component->initialize();
        return component;
    }

    explicit Component(QWidget* parent = nullptr) : platform::ui::ControlWidget(parent) { }

    // The set-up step of subclasses; nothing here.
    virtual void initialize() { }
};

}
