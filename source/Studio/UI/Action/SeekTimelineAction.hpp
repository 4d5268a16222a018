#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

namespace studio {

// Moving the play head by clicking or dragging on the timeline.
class SeekTimelineAction : public TimelineAction {
public:
    using Compatibility = SeekCompatibility;

    SeekTimelineAction() { setGestures(platform::display::EventMasks::leftMouseUp | platform::display::EventMasks::leftMouseDragged); }
};

}
