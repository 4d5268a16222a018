#pragma once

#include "Studio/UI/Action/CompatibleActions.hpp"
#include "Studio/UI/Action/TimelineAction.hpp"

#include "Bindle/Autodisposable.hpp"

#include <memory>
#include <vector>

namespace studio {

class TrackTrimHandleView;
class TrackView;

// Selecting by clicking, the tool the timeline starts with: a click on a track selects
// that one track, a click on a trim handle the handle alone, a click on the empty area
// clears both. Over a trim handle it asks for the trim cursor of its edge. Every click
// replaces the selection; nothing is recorded.
// As the key action it lets the seek, position, trim, remove and duplicate actions act beside it.
class SelectTimelineAction : public TimelineAction, public SeekCompatibleAction, public PositionCompatibleAction, public TrimCompatibleAction, public RemoveCompatibleAction, public DuplicateCompatibleAction {
public:
    using Compatibility = SelectCompatibility;
    // What may be selected: tracks (1) and trim handles (2); both while this action is key.
    static constexpr std::uint32_t tracksOption = 1;
    static constexpr std::uint32_t trimHandlesOption = 2;

    SelectTimelineAction() { setGestures(platform::display::EventMasks::leftMouseDown | platform::display::EventMasks::mouseMoved); }

    // A new non-empty selection of the timeline clears the selected handle.
    void setTimeline(TimelineView* timeline) override;

    // Held weakly; the old handle is deselected and the new one selected, each redrawn
    // when its mark changes.
    std::shared_ptr<TrackTrimHandleView> selectedTrackTrimHandle() const { return m_selectedTrackTrimHandle.lock(); }
    void setSelectedTrackTrimHandle(const std::shared_ptr<TrackTrimHandleView>& handle);
    // The composition view's selection; nothing without a timeline.
    void setSelectedTracks(std::vector<std::shared_ptr<TrackView>> trackViews);

    bool receive(const platform::display::Event& event) override;
    // The trim cursor of the handle; a press selects the handle alone.
    bool receive(const platform::display::Event& event, const std::shared_ptr<TrackTrimHandleView>& handle);
    // The track alone selected, no handle; whether the selection is now that track.
    bool select(const std::shared_ptr<TrackView>& trackView);

private:
    bindle::AutodisposablePtr m_harkline;
    std::weak_ptr<TrackTrimHandleView> m_selectedTrackTrimHandle;
};

}
