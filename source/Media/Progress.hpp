#pragma once

#include "Sturdel/Atomic.hpp"

#include <algorithm>

namespace media {

// Stores a progress a media object was told in its cell, clamped to [0, 1], and sends
// it on `input` (after the cell's lock) when it changed.
template<typename Sink>
void updateProgress(sturdel::Atomic<double>& progress, double value, Sink& input)
{
    // std::min keeps 1.0 for a value that is not a number.
    const double clamped = std::max(0.0, std::min(1.0, value));
    const bool changed = progress.update([&](double& stored) {
        if (stored == clamped)
            return false;
        stored = clamped;
        return true;
    });
    if (changed)
        input.send(clamped);
}

}
