#pragma once

namespace platform::graphics {

// Distances in from each side of a rectangle.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    friend constexpr bool operator==(const EdgeInsets&, const EdgeInsets&) = default;

    // The same inset on every side.
    static constexpr EdgeInsets all(double inset) { return {inset, inset, inset, inset}; }
};

}
