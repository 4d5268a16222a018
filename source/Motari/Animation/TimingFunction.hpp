#pragma once

namespace motari {

// An easing curve: a cubic Bézier from (0, 0) to (1, 1) with two control points,
// mapping the fraction of time elapsed to the fraction of change shown. The
// presets use the platform's control points. A plain value, any thread.
struct TimingFunction {
    double c1x = 0;
    double c1y = 0;
    double c2x = 1;
    double c2y = 1;

    friend constexpr bool operator==(const TimingFunction&, const TimingFunction&) = default;

    static constexpr TimingFunction linear() { return {0, 0, 1, 1}; }
    static constexpr TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static constexpr TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static constexpr TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // The platform's "default" curve, a gentler ease-in-ease-out.
    static constexpr TimingFunction defaultInstance() { return {0.25, 0.1, 0.25, 1}; }

    // The eased fraction for `time` in [0, 1] (clamped).
    double value(double time) const;
};

}
