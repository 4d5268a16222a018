#pragma once

#include "Petrin/Foundation/KeyPath.PropertyList.hpp"

#include <memory>

namespace shared {

// The application's information dictionary: "CFBundleIdentifier", "CFBundleName",
// "CFBundleShortVersionString" (the marketing version) and "CFBundleVersion" (the
// packed build number), generated when the build is configured. Any thread.
std::shared_ptr<petrin::Bundle> mainBundle();

// Replaces the main bundle (tests); nullptr restores the generated one.
void setMainBundle(std::shared_ptr<petrin::Bundle> bundle);

}
