#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

namespace studio {

// Selecting tracks by clicking them; the tool the timeline starts with.
// As the key action it lets the seek, position, trim, remove and duplicate actions act beside it.
class SelectTimelineAction : public TimelineAction, public SeekCompatibleAction, public PositionCompatibleAction, public TrimCompatibleAction, public RemoveCompatibleAction, public DuplicateCompatibleAction {
public:
    using Compatibility = SelectCompatibility;

    SelectTimelineAction() { setGestures(platform::display::EventMasks::leftMouseDown | platform::display::EventMasks::mouseMoved); }
};

}
