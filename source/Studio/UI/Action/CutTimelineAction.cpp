#include "Studio/UI/Action/CutTimelineAction.hpp"

#include "Studio/UI/Action/FrameGrid.hpp"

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

#include <cmath>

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
    const auto at = cutTime(point->x / compositionView->secondLength(), track->time().start(), track->time().end(), composition->frameRate());
    if (!at)
        return false;
    composition->split(track, *at);
    return true;
}

std::optional<double> CutTimelineAction::cutTime(double pointerTime, double start, double end, double frameRate)
{
    if (!std::isfinite(pointerTime) || !(frameRate > 0) || !std::isfinite(frameRate))
        return std::nullopt;
    const double at = onFrameGrid(pointerTime, frameRate);
    // Within a millionth of a frame counts as whole: the grid's own rounding error.
    const double shortest = (1 - 1e-6) / frameRate;
    if (at - start < shortest || end - at < shortest)
        return std::nullopt;
    return at;
}

}
