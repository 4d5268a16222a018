#pragma once

#include "Platform/Reactive/Signal.hpp"

#include <memory>

namespace brevane {
class Announcement;
class AnnouncementCenter;
}

namespace tavro {

// The announcement of each ready notification the center posts, on the posting
// thread; notifications without an announcement send nothing.
platform::reactive::Signal<std::shared_ptr<brevane::Announcement>, platform::reactive::NoError> isReady(
    const std::shared_ptr<brevane::AnnouncementCenter>& center);

}
