#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

namespace studio {

// Moving a track to another place in the composition by dragging it.
// As the key action it lets the seek, select, remove and duplicate actions act beside it.
class PositionTimelineAction : public TimelineAction, public SeekCompatibleAction, public SelectCompatibleAction, public RemoveCompatibleAction, public DuplicateCompatibleAction {
public:
    using Compatibility = PositionCompatibility;

    PositionTimelineAction() { setGestures(platform::display::EventMasks::leftMouseDragged); }
};

}
