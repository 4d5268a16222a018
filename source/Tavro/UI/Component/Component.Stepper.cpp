#include "Tavro/UI/Component/Component.Stepper.hpp"

#include <limits>

namespace tavro {

double InfiniteStepper::doubleValue() const
{
    if (Stepper::doubleValue() == maxValue())
        return std::numeric_limits<double>::infinity();
    return Stepper::doubleValue();
}

std::any InfiniteStepper::objectValue() const
{
    auto value = Stepper::objectValue();
    if (auto* number = std::any_cast<double>(&value); number && *number == maxValue())
        return std::numeric_limits<double>::infinity();
    return Stepper::objectValue();
}

}
