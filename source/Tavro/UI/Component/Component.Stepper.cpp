#include "Tavro/UI/Component/Component.Stepper.hpp"

#include "Tavro/UI/Component/Component.Slider.hpp"

namespace tavro {

double InfiniteStepper::doubleValue() const
{
    return infiniteAtMaximum(Stepper::doubleValue(), maxValue(), [this] { return Stepper::doubleValue(); });
}

std::any InfiniteStepper::objectValue() const
{
    return infiniteAtMaximum(Stepper::objectValue(), maxValue(), [this] { return Stepper::objectValue(); });
}

}
