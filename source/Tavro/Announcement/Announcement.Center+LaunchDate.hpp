#pragma once

#include "Tavro/Announcement/Announcement.Feedback.hpp"

#include <memory>

namespace brevane {
class AnnouncementCenter;
class UserDefaultsAnnouncementStore;
}

namespace tavro {

// Appends the date `now` gives to the store's "LaunchDates", keeping the last five
// (oldest first). The center itself is not touched.
void pushLaunchDate(brevane::AnnouncementCenter& center, brevane::UserDefaultsAnnouncementStore& store, const announcement::Now& now = announcement::now);

}
