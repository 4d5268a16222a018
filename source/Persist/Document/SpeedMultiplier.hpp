#pragma once

#include <memory>

namespace studio {
class Composition;
}

namespace persist::document {

// One speed for a whole composition: 1 / the first track's time scale (1 without
// tracks). Setting it multiplies every track's start and time scale by the same
// ratio, so the arrangement stays. A multiplier that is not a positive finite
// number is ignored with a warning (it would give infinite or negative scales); a
// first time scale of 0 counts as 1 in the ratio.
double speedMultiplier(const studio::Composition& composition);
void setSpeedMultiplier(studio::Composition& composition, double multiplier);

}
