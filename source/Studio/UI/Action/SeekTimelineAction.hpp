#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

namespace studio {

// Moving the play head: a click anywhere in the timeline puts it under the pointer,
// and a drag that starts on the ruler or the background scrubs it. Each move of the
// head is announced through the timeline's control action. Records nothing.
class SeekTimelineAction : public TimelineAction {
public:
    using Compatibility = SeekCompatibility;

    SeekTimelineAction() { setGestures(platform::display::EventMasks::leftMouseUp | platform::display::EventMasks::leftMouseDragged); }

    bool receive(const platform::display::Event& event) override;

private:
    // The play head to the time under the pointer, unclamped.
    void seek();
};

}
