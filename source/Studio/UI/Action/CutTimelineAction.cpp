#include "Studio/UI/Action/CutTimelineAction.hpp"

#include "Studio/Extension/Cursor.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Action/InteractionHistory.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Platform/UI/ViewNode.hpp"
#include "Platform/UI/ViewNodeHost.hpp"
#include "Platform/UI/Window.hpp"

namespace studio {

bool CutTimelineAction::receive(const platform::display::Event& event)
{
    const auto options = grantedOptions(&CutCompatibleAction::cutCompatibility);
    if (!options)
        return false;
    const bool allowed = *options & 1;
    if (!timeline() || !window())
        return false;
    if (allowed) {
        for (const auto& node : viewsUnderPointer()) {
            if (const auto trackView = std::dynamic_pointer_cast<TrackView>(node)) {
                setCursor(cursor::bladeCursor());
                return receive(event, trackView);
            }
        }
    }
    setCursor(std::nullopt);
    return false;
}

bool CutTimelineAction::receive(const platform::display::Event& event, const std::shared_ptr<TrackView>& trackView)
{
    if (event.type != platform::display::EventType::leftMouseDown || !trackView->track())
        return false;
    const auto composition = trackView->track()->composition();
    if (composition && history())
        return history()->snapshot(composition, QStringLiteral("Cut"), [&] { return cut(trackView); });
    return cut(trackView);
}

bool CutTimelineAction::cut(const std::shared_ptr<TrackView>& trackView)
{
    const auto track = trackView->track();
    const auto composition = track ? track->composition() : nullptr;
    const auto compositionView = trackView->compositionView();
    const auto point = compositionView ? pointerIn(*compositionView) : std::nullopt;
    if (!composition || !point)
        return false;
    composition->split(track, point->x / compositionView->secondLength());
    return true;
}

}
