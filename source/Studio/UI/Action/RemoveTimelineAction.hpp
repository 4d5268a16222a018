#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

#include "Bindle/Autodisposable.hpp"

namespace studio {

// Removing the selected tracks with Backspace or Delete, or from a menu or button.
// Performable while something is selected and, unless the interaction allows an
// empty composition, some track would be left.
class RemoveTimelineAction : public TimelineAction {
public:
    using Compatibility = RemoveCompatibility;

    RemoveTimelineAction() { setGestures(platform::display::EventMasks::keyDown); }

    // Follows the timeline's selection, and the track list of the composition current
    // at each selection change.
    void setTimeline(TimelineView* timeline) override;
    bool canPerform() const override;
    // Backspace or forward Delete, with any modifiers.
    bool receive(const platform::display::Event& event) override;
    // Removes the selected tracks as one "Remove" step, whether or not the action is
    // performable; false without a composition or a selection.
    bool perform(const std::any& sender) override;

private:
    SelectionAndTracks m_harkline;
};

}
