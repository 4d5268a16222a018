#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

namespace studio {

// Removing the selected tracks.
class RemoveTimelineAction : public TimelineAction {
public:
    using Compatibility = RemoveCompatibility;

    RemoveTimelineAction() { setGestures(platform::display::EventMasks::keyDown); }
};

}
