#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/UI/ViewNode.hpp"

namespace studio {

// The base of the timeline's own views. Nodes are flipped already (y down), so this
// adds nothing: it names the family. Main thread only, like every node.
class View : public platform::ui::ViewNode {
public:
    View() = default;
};

// Marks the views of the timeline's own hierarchy (composition, storyline, track,
// preview and trim handle), so code can ask whether a node belongs to it.
class TimelineSubview {
public:
    virtual ~TimelineSubview() = default;

protected:
    TimelineSubview() = default;
};

}
