#pragma once

#include <memory>

namespace brevane {
class AnnouncementCenter;
class UserDefaultsAnnouncementStore;
}

namespace tavro {

// Appends the current date to the store's "LaunchDates", keeping the last five
// (oldest first). The center itself is not touched.
void pushLaunchDate(brevane::AnnouncementCenter& center, brevane::UserDefaultsAnnouncementStore& store);

}
