#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

namespace studio {

// Duplicating the selected tracks.
class DuplicateTimelineAction : public TimelineAction {
public:
    using Compatibility = DuplicateCompatibility;

    DuplicateTimelineAction() { setGestures(platform::display::EventMasks::keyDown); }
};

}
