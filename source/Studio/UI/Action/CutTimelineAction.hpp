#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

namespace studio {

// Splitting a track where the blade tool clicks it.
// As the key action it lets the seek action act beside it.
class CutTimelineAction : public TimelineAction, public SeekCompatibleAction {
public:
    using Compatibility = CutCompatibility;

    CutTimelineAction() { setGestures(platform::display::EventMasks::leftMouseDown | platform::display::EventMasks::mouseMoved); }
};

}
