#pragma once

#include "Platform/UI/Stepper.hpp"

namespace tavro {

// A stepper whose maximum means "no limit": sitting exactly at `maxValue` it reads as
// positive infinity. Values written pass unchanged. Main thread only.
class InfiniteStepper : public platform::ui::Stepper {
    Q_OBJECT

public:
    using platform::ui::Stepper::Stepper;

    double doubleValue() const override;
    std::any objectValue() const override;
};

}
