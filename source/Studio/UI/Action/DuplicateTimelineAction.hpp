#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

#include "Bindle/Autodisposable.hpp"

namespace studio {

// Copying each selected track right after itself with Ctrl+D, or from a menu or
// button. Performable while something is selected.
class DuplicateTimelineAction : public TimelineAction {
public:
    using Compatibility = DuplicateCompatibility;

    DuplicateTimelineAction() { setGestures(platform::display::EventMasks::keyDown); }

    // Follows the timeline's selection.
    void setTimeline(TimelineView* timeline) override;
    bool canPerform() const override;
    // Exactly Ctrl+D; duplicates, and answers false so that the key goes on to the
    // timeline's default handling.
    bool receive(const platform::display::Event& event) override;
    // Adds a copy of each selected track at its end, after it in the arrangement and in
    // its storyline, as one "Duplicate" step; the selection stays. Always false.
    bool perform(const std::any& sender) override;

private:
    bindle::AutodisposablePtr m_harkline;
};

}
