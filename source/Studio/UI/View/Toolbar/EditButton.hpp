#pragma once

#include "Platform/UI/Button.hpp"

namespace studio {

// The toolbar's Done button of an edit: its class tells the crop tool to apply.
class EditDoneButton : public platform::ui::Button {
public:
    using platform::ui::Button::Button;
};

// The toolbar's Reset button of an edit: its class tells the crop tool to reset.
class EditResetButton : public platform::ui::Button {
public:
    using platform::ui::Button::Button;
};

}
