#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

namespace studio {

// Cropping the picture of the composition.
// As the key action it lets the seek action act beside it.
class CropTimelineAction : public TimelineAction, public SeekCompatibleAction {
public:
    using Compatibility = CropCompatibility;

    CropTimelineAction() { setGestures(platform::display::EventMasks::keyDown); }
};

}
