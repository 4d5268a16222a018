#include "Persist/Document/SpeedMultiplier.hpp"

#include "Internal/Log/Logger.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"

#include <cmath>
#include <string>

namespace persist::document {

namespace {

double firstScale(const studio::Composition& composition)
{
    auto tracks = composition.tracks();
    return tracks.empty() ? 1.0 : tracks.front()->transform().time().scale;
}

}

double speedMultiplier(const studio::Composition& composition)
{
    return 1.0 / firstScale(composition);
}

void setSpeedMultiplier(studio::Composition& composition, double multiplier)
{
    if (!std::isfinite(multiplier) || multiplier <= 0) {
        internal::Logger::defaultInstance()->logWarning([&] { return "Ignoring speed multiplier " + std::to_string(multiplier) + ": it must be a positive number"; });
        return;
    }
    auto oldScale = firstScale(composition);
    if (oldScale == 0 || !std::isfinite(oldScale))
        oldScale = 1.0;
    auto ratio = (1.0 / multiplier) / oldScale;
    for (auto& [track, start] : composition.offsets()) {
        composition.setOffset(start * ratio, track);
        auto transform = track->transform();
        auto time = transform.time();
        time.scale *= ratio;
        transform.setTime(time);
    }
}

}
