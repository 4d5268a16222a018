#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

namespace studio {

// Trimming a track by dragging one of its ends on the timeline.
// As the key action it lets the seek and select actions act beside it.
class TrimTimelineAction : public TimelineAction, public SeekCompatibleAction, public SelectCompatibleAction {
public:
    using Compatibility = TrimCompatibility;

    // The end of the track a trim moves; the trim handles carry it.
    enum class Edge { left, right };

    TrimTimelineAction() { setGestures(platform::display::EventMasks::leftMouseDragged); }
};

}
