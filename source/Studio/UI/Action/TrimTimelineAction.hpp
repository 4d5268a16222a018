#pragma once

namespace studio {

// Trimming a track by dragging one of its ends on the timeline.
class TrimTimelineAction {
public:
    // The end of the track a trim moves; the trim handles carry it.
    enum class Edge { left, right };
};

}
