#pragma once

#include "Media/Configuration.hpp"
#include "Persist/Document/Configuration.hpp"

#include <cstdint>
#include <memory>
#include <string_view>

namespace internal {
class Preferences;
}

namespace tavro {

class DocumentPreferenceViewModel;

// The export settings a new library item starts with, read from the export preferences
// at the moment of the call (a later change of the preferences leaves them as made).
// `store` is the store the preferences are bound to, `internal::Preferences::shared()`:
// the export group reads the shared store. Any thread.
persist::document::Configuration::Export makeExportConfiguration(const std::shared_ptr<internal::Preferences>& store);

// The GIF settings of the export preferences: repeat count, pause, palette, dither and
// Bayer scale; the speed multiplier stays 1 (the preferred speed changes the
// composition, not the GIF).
media::Configuration::GIF makeGIFConfiguration(const std::shared_ptr<internal::Preferences>& store);

// The GIF settings of a document's settings model, read as they stand: repeat count
// (+∞ repeats forever), pause, palette, the dither's algorithm and Bayer scale (3 when
// it has none); the speed multiplier stays 1 (the document's speed changes its
// composition, not the GIF). Main thread, as the model.
media::Configuration::GIF makeGIFConfiguration(const DocumentPreferenceViewModel& model);

// GIF settings as read from the preferences or a package, with every value no GIF can
// have (a colour count outside 4…256, a Bayer scale outside 0…5, a repeat pause that
// is negative, no number or longer than a GIF delay) replaced by its default and a
// warning line naming `origin`, so an item holding such a value still exports. A repeat
// count outside the GIF's −1 (forever) … 65535 is brought to the nearer end instead.
// Every GIF export takes its settings through here.
media::Configuration::GIF sanitizedGIFConfiguration(media::Configuration::GIF gif, std::string_view origin);

// A stored frame rate or speed multiplier: outside [minimum, maximum] or no number, it
// is `fallback`, with a warning line naming the setting.
double sanitizedSetting(double stored, double minimum, double maximum, double fallback, std::string_view name);

// A stored repeat count as the GIF's integer: +∞ (the default), NaN and −∞ repeat
// without end (−1); a finite value is its integer part, saturated to the int64 range.
std::int64_t repeatCount(double stored);

}
