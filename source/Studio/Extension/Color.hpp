#pragma once

#include <QColor>

#include <cstdint>

namespace studio {

// A colour from 0xRRGGBB; bits above the lowest 24 are ignored.
inline QColor colorFromRGB(std::uint32_t rgb, double alpha = 1.0)
{
    return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0), float((rgb & 0xFF) / 255.0), float(alpha));
}

}
