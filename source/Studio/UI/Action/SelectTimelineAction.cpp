#include "Studio/UI/Action/SelectTimelineAction.hpp"

#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Platform/UI/ViewNode.hpp"

#include <algorithm>

namespace studio {

using platform::display::EventType;

void SelectTimelineAction::setTimeline(TimelineView* timeline)
{
    TimelineAction::setTimeline(timeline);
    m_harkline = observeSelection([](TimelineAction& action) {
        auto& self = static_cast<SelectTimelineAction&>(action);
        auto* timeline = self.timeline();
        if (timeline && !timeline->selection().empty())
            self.setSelectedTrackTrimHandle(nullptr);
    });
}

void SelectTimelineAction::setSelectedTrackTrimHandle(const std::shared_ptr<TrackTrimHandleView>& handle)
{
    const auto old = m_selectedTrackTrimHandle.lock();
    m_selectedTrackTrimHandle = handle;
    if (old)
        old->setSelected(false);
    if (handle)
        handle->setSelected(true);
}

void SelectTimelineAction::setSelectedTracks(std::vector<std::shared_ptr<TrackView>> trackViews)
{
    if (auto* timeline = this->timeline())
        timeline->compositionView()->setSelectedTrackViews(std::move(trackViews));
}

bool SelectTimelineAction::receive(const platform::display::Event& event)
{
    const auto granted = grantedOptions(&SelectCompatibleAction::selectCompatibility, tracksOption | trimHandlesOption);
    if (!granted)
        return false;
    const std::uint32_t options = *granted;
    auto* timeline = this->timeline();
    if (!timeline || !window())
        return false;
    const auto chain = viewsUnderPointer();
    if ((options & trimHandlesOption) && !chain.empty()) {
        if (const auto handle = std::dynamic_pointer_cast<TrackTrimHandleView>(chain.front()))
            return receive(event, handle);
    }
    if (options & tracksOption) {
        for (const auto& node : chain) {
            if (const auto trackView = std::dynamic_pointer_cast<TrackView>(node)) {
                setCursor(std::nullopt);
                return event.type == EventType::leftMouseDown && select(trackView);
            }
        }
    }
    if (event.type == EventType::leftMouseDown && std::find(chain.begin(), chain.end(), timeline->rootNode()) != chain.end()) {
        setSelectedTracks({});
        setSelectedTrackTrimHandle(nullptr);
    }
    setCursor(std::nullopt);
    return false;
}

bool SelectTimelineAction::receive(const platform::display::Event& event, const std::shared_ptr<TrackTrimHandleView>& handle)
{
    setCursor(TrimTimelineAction::cursorFor(handle->edge(), handle->trim() != 0));
    if (event.type != EventType::leftMouseDown)
        return false;
    setSelectedTracks({});
    setSelectedTrackTrimHandle(handle);
    return true;
}

bool SelectTimelineAction::select(const std::shared_ptr<TrackView>& trackView)
{
    setSelectedTrackTrimHandle(nullptr);
    std::vector<std::shared_ptr<TrackView>> selection;
    if (trackView)
        selection.push_back(trackView);
    setSelectedTracks(selection);
    auto* timeline = this->timeline();
    return timeline && timeline->compositionView()->selectedTrackViews() == selection;
}

}
