#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/InteractionHistory.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

#include "Petrin/CoreGraphics/Geometry.hpp"

#include <memory>

namespace studio {

class TrackView;

// Moving a track to another place in the composition by dragging it: the track view
// follows the pointer, and every step of the drag rearranges the composition to where
// the composition view would drop it — into a storyline, out of one, or to a free time
// on the frame grid. A track selected on mouse down is dragged; the whole drag is one
// "Position" step. The selection stays.
// As the key action it lets the seek, select, remove and duplicate actions act beside it.
class PositionTimelineAction : public TimelineAction, public SeekCompatibleAction, public SelectCompatibleAction, public RemoveCompatibleAction, public DuplicateCompatibleAction {
public:
    using Compatibility = PositionCompatibility;

    // The origin that keeps `grab` (in the dragged view's coordinates) under `pointer`
    // (in its superview's): whole points, halves away from zero.
    static petrin::Point followOrigin(petrin::Point pointer, petrin::Point grab);

    PositionTimelineAction() { setGestures(platform::display::EventMasks::leftMouseDragged); }

    // A left drag that starts on a track: the nearest track view under the pointer.
    bool receive(const platform::display::Event& event) override;
    // A left drag of a selected track view with a track; recorded when the action has a history.
    bool receive(const platform::display::Event& event, const std::shared_ptr<TrackView>& trackView);
    // Starts dragging the track view; false when its track, composition, composition
    // view or window is missing.
    bool drag(const std::shared_ptr<TrackView>& trackView, InteractionHistory::Step step = {});
};

}
