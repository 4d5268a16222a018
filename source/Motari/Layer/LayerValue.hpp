#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"

#include <array>
#include <optional>
#include <string>
#include <variant>

namespace motari {

// A 4×4 transform in the platform's row-vector layout (m11 … m44); the scale
// factors sit on the diagonal.
struct Transform3D {
    std::array<double, 16> m {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    friend bool operator==(const Transform3D&, const Transform3D&) = default;

    static Transform3D identity() { return {}; }
    static Transform3D scale(double sx, double sy, double sz);

    double scaleX() const { return m[0]; }
    double scaleY() const { return m[5]; }
    double scaleZ() const { return m[10]; }
};

// A value an animation moves between: a number, a point, a size, a rectangle or a
// transform.
using LayerValue = std::variant<double, petrin::Point, petrin::Size, petrin::Rect, Transform3D>;

// The value a fraction `t` of the way from `from` to `to`, component by component;
// values of different kinds jump to `to`.
LayerValue interpolate(const LayerValue& from, const LayerValue& to, double t);

std::string describe(const LayerValue& value);

}
