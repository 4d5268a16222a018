#pragma once

#include <string>

namespace studio {
class Composition;
}

namespace tavro {

// The one-line text of a composition that the export logs:
// "Composition(size: <w:1280.0 h:720.0>, fps: 24.0, duration: 3.5, tracks: 1 [0.0:3.5],
// storylines: 1  [0.0:3.5])". Every number is rounded to 5 decimals (halves away from
// zero) and written in its shortest round-trip form, whole values with ".0", whatever
// the locale. Reads the composition under its own locks; any thread.
std::string describe(const studio::Composition& composition);

// One number of that text.
std::string describeNumber(double value);

}
