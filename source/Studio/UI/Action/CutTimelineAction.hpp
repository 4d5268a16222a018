#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

#include <memory>

namespace studio {

class TrackView;

// The blade: over a track it asks for the blade cursor, and a press on a track splits
// it at the time under the pointer as one "Cut" step. The selection stays.
// As the key action it lets the seek action act beside it.
class CutTimelineAction : public TimelineAction, public SeekCompatibleAction {
public:
    using Compatibility = CutCompatibility;

    CutTimelineAction() { setGestures(platform::display::EventMasks::leftMouseDown | platform::display::EventMasks::mouseMoved); }

    bool receive(const platform::display::Event& event) override;
    // A press splits the track of the view.
    bool receive(const platform::display::Event& event, const std::shared_ptr<TrackView>& trackView);
    // Splits the track at the pointer's composition time, not rounded to frames.
    bool cut(const std::shared_ptr<TrackView>& trackView);
    void didResignKey() override { setCursor(std::nullopt); }
};

}
