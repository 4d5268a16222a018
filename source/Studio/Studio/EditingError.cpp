#include "Studio/Studio/EditingError.hpp"

#include "Studio/Extension/Decimal.hpp"

#include <cmath>

namespace studio {

std::string EditingError::description() const
{
    switch (m_kind) {
    case Kind::invalidTime:
        return "The " + m_subject + " is no time a composition can hold.";
    case Kind::noVideoLeft:
        return "The " + m_subject + " leaves no video of the source.";
    }
    return "The edit was refused.";
}

double checkedTime(double seconds, const char* subject)
{
    if (!std::isfinite(seconds) || std::abs(seconds) > EditingError::largestTime)
        throw EditingError(EditingError::Kind::invalidTime, std::string(subject) + " (" + decimalText(seconds) + ")");
    return seconds;
}

}
