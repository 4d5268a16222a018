#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

#include <memory>
#include <optional>

namespace studio {

class TrackView;

// The blade: over a track it asks for the blade cursor, and a press on a track splits
// it at the frame under the pointer as one "Cut" step. The selection stays.
// As the key action it lets the seek action act beside it.
class CutTimelineAction : public TimelineAction, public SeekCompatibleAction {
public:
    using Compatibility = CutCompatibility;

    CutTimelineAction() { setGestures(platform::display::EventMasks::leftMouseDown | platform::display::EventMasks::mouseMoved); }

    bool receive(const platform::display::Event& event) override;
    // A press splits the track of the view.
    bool receive(const platform::display::Event& event, const std::shared_ptr<TrackView>& trackView);
    // Splits the track at the frame nearest the pointer's composition time; false, and
    // nothing cut, when that would leave a piece shorter than one frame.
    bool cut(const std::shared_ptr<TrackView>& trackView);
    // Where a press at `pointerTime` cuts a track lying from `start` to `end` (composition
    // seconds): on the frame grid (the trim's grid), none when either piece would be
    // shorter than one frame.
    static std::optional<double> cutTime(double pointerTime, double start, double end, double frameRate);
    void didResignKey() override { setCursor(std::nullopt); }
};

}
