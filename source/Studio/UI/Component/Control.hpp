#pragma once

#include "Platform/UI/Control.hpp"

namespace studio {

// The drawn control the timeline derives from; y grows downwards in it and in every
// subclass. Main thread only.
class Control : public platform::ui::ControlWidget {
public:
    explicit Control(QWidget* parent = nullptr) : ControlWidget(parent) { }
    bool isFlipped() const { return true; }
};

}
