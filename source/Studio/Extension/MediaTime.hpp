#pragma once

#include "Platform/Media/MediaTime.hpp"

#include <functional>

// Media times key hashed containers directly: the hash combines value, timescale,
// epoch and flags in that order, and equality is the platform's.
template<>
struct std::hash<platform::media::MediaTime> {
    std::size_t operator()(const platform::media::MediaTime& time) const noexcept
    {
        return platform::media::MediaTimeHash {}(time);
    }
};
