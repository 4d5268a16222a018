#pragma once

#include "Media/Configuration.hpp"
#include "Persist/Document/Configuration.hpp"

#include <cstdint>
#include <memory>

namespace internal {
class Preferences;
}

namespace tavro {

// The export settings a new library item starts with, read from the export preferences
// at the moment of the call (a later change of the preferences leaves them as made).
// `store` is the store the preferences are bound to, `internal::Preferences::shared()`:
// the export group reads the shared store. Any thread.
persist::document::Configuration::Export makeExportConfiguration(const std::shared_ptr<internal::Preferences>& store);

// The GIF settings of the export preferences: repeat count, pause, palette, dither and
// Bayer scale; the speed multiplier stays 1 (the preferred speed changes the
// composition, not the GIF).
media::Configuration::GIF makeGIFConfiguration(const std::shared_ptr<internal::Preferences>& store);

// A stored repeat count as the GIF's integer: +∞ (the default), NaN and −∞ repeat
// without end (−1); a finite value is its integer part, saturated to the int64 range.
std::int64_t repeatCount(double stored);

}
