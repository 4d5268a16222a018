#pragma once

#include "Studio/Studio/Trim.hpp"
#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/InteractionHistory.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

#include <memory>
#include <optional>

namespace studio {

class TrackTrimHandleView;

// Trimming a track by dragging one of its ends on the timeline: the trim follows the
// pointer on the composition's frame grid, never below zero and always leaving one
// frame of media, with the remaining content held where it was. A handle selected on
// mouse down is dragged; the whole drag is one "Trim" step.
// As the key action it lets the seek and select actions act beside it.
class TrimTimelineAction : public TimelineAction, public SeekCompatibleAction, public SelectCompatibleAction {
public:
    using Compatibility = TrimCompatibility;

    // The end of the track a trim moves; the trim handles carry it.
    enum class Edge { left, right };

    // What a trim drag keeps from its start.
    struct Start {
        Edge edge = Edge::left;
        // The pointer's whole-point x.
        double x = 0;
        // Points per second of the timeline.
        double secondLength = 1;
        // Composition seconds per trimmed source second.
        double scale = 1;
        double frameRate = 24;
        Trim trim;
        // The trimmed edge on the timeline: the track's offset for the left edge, its end for the right.
        double edgeTime = 0;
        double sourceDuration = 0;
    };
    // Where the pointer at a whole-point x takes the trim.
    struct Step {
        Trim trim;
        // The left edge's trim moved by this many composition seconds (0 for the right edge).
        double shift = 0;
        // Where a free or first track starts so that its content stays in place.
        double offset = 0;
    };
    // The trim for the pointer at `x` (floored to a whole point): the edge moved by the
    // pointer's travel on the frame grid, clamped to [0, source − other trim − one frame]
    // (0 when less than a frame is left). None when the time scale is not finite and
    // positive, or the zoom or the frame rate is not.
    static std::optional<Step> trimStep(const Start& start, double x);

    // The cursor over a handle of `edge`: the End variant while nothing is trimmed there.
    static const platform::ui::Cursor& cursorFor(Edge edge, bool trimmed);

    TrimTimelineAction() { setGestures(platform::display::EventMasks::leftMouseDragged); }

    // A left drag that starts on a handle, the first node under the pointer.
    bool receive(const platform::display::Event& event) override;
    // A left drag of a selected handle; recorded when the action has a history.
    bool receive(const platform::display::Event& event, const std::shared_ptr<TrackTrimHandleView>& handle);
    // Starts the drag of the handle; false when its track, composition, timeline or
    // window is missing or its time scale is not usable.
    bool drag(const std::shared_ptr<TrackTrimHandleView>& handle, InteractionHistory::Step step = {});
};

}
