#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace studio {

// The shortest decimal form that reads back to the same value, with ".0" on
// integral values, as the platform prints doubles in descriptions and log lines.
inline std::string decimalText(double value)
{
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::string text(digits, end);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

}
