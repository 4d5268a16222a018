#pragma once

// How the composite settings' values read where a label tells a default: found by
// argument-dependent lookup beside the value types, so they live in those types'
// namespaces.

#include "Media/Configuration.hpp"
#include "Persist/Setting/Setting.hpp"

#include <string>

namespace persist {

// Only the fields that are set, e.g. "fit, width 640, only HiDPI"; "none" for no mode.
std::string description(const Setting::Resize& resize);
// "bayer, Bayer scale 3"; "none" without an algorithm.
std::string description(const Setting::Dither& dither);

}

namespace media {

// "192 colours, global".
std::string description(const Configuration::Palette& palette);

}
