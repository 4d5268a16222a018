#include "Studio/UI/Action/TrimTimelineAction.hpp"

#include "Studio/UI/Action/FrameGrid.hpp"

#include "Studio/Extension/Cursor.hpp"
#include "Studio/Studio/Audiovisual.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Component/ClipView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Platform/UI/Cursor.hpp"
#include "Platform/UI/MouseTracking.hpp"
#include "Platform/UI/ViewNode.hpp"
#include "Platform/UI/Window.hpp"

#include <algorithm>
#include <cmath>

namespace studio {

using platform::display::EventType;

namespace {

bool isPositiveAndFinite(double value)
{
    return std::isfinite(value) && value > 0;
}

// Tracks lying end to end after another one in a storyline get their start from it.
bool startsItsOwnRun(const std::shared_ptr<Track>& track)
{
    const auto storyline = track->storyline();
    if (!storyline)
        return true;
    const auto tracks = storyline->tracks();
    return !tracks.empty() && tracks.front() == track;
}

}

std::optional<TrimTimelineAction::Step> TrimTimelineAction::trimStep(const Start& start, double x)
{
    if (!isPositiveAndFinite(start.scale) || !isPositiveAndFinite(start.secondLength) || !isPositiveAndFinite(start.frameRate))
        return std::nullopt;
    const bool left = start.edge == Edge::left;
    const double sign = left ? -1 : 1;
    const double edgeTrim = left ? start.trim.start : start.trim.end;
    const double otherTrim = left ? start.trim.end : start.trim.start;
    const double anchor = start.edgeTime + sign * edgeTrim;
    const double delta = (std::floor(x) - start.x) / start.secondLength / start.scale;
    const double candidate = onFrameGrid(start.edgeTime + delta, start.frameRate);
    const double limit = std::max(0.0, start.sourceDuration - otherTrim - 1 / start.frameRate);
    const double value = std::clamp((candidate - anchor) * -sign, 0.0, limit);
    Step step;
    step.trim = start.trim;
    if (left) {
        step.trim.start = value;
        step.shift = (value - start.trim.start) * start.scale;
        step.offset = onFrameGrid(start.edgeTime + step.shift, start.frameRate);
    } else {
        step.trim.end = value;
        step.offset = start.edgeTime;
    }
    return step;
}

const platform::ui::Cursor& TrimTimelineAction::cursorFor(Edge edge, bool trimmed)
{
    if (edge == Edge::left)
        return trimmed ? cursor::trimLeftMidCursor() : cursor::trimLeftEndCursor();
    return trimmed ? cursor::trimRightMidCursor() : cursor::trimRightEndCursor();
}

bool TrimTimelineAction::receive(const platform::display::Event& event)
{
    if (!isAllowedToAct<TrimCompatibleAction>() || !timeline() || !window())
        return false;
    const auto chain = viewsUnderPointer();
    if (chain.empty())
        return false;
    const auto handle = std::dynamic_pointer_cast<TrackTrimHandleView>(chain.front());
    return handle && receive(event, handle);
}

bool TrimTimelineAction::receive(const platform::display::Event& event, const std::shared_ptr<TrackTrimHandleView>& handle)
{
    if (event.type != EventType::leftMouseDragged || !handle || !handle->isSelected())
        return false;
    const auto trackView = std::dynamic_pointer_cast<TrackView>(handle->superview());
    const auto track = trackView ? trackView->track() : nullptr;
    // The composition, not the container: a left trim also moves the track, and the
    // composition may arrange itself again when the drag ends.
    const auto composition = track ? track->composition() : nullptr;
    if (composition && history())
        return drag(handle, history()->begin(composition, QStringLiteral("Trim")));
    return drag(handle);
}

bool TrimTimelineAction::drag(const std::shared_ptr<TrackTrimHandleView>& handle, InteractionHistory::Step step)
{
    const auto trackView = handle ? std::dynamic_pointer_cast<TrackView>(handle->superview()) : nullptr;
    const auto track = trackView ? trackView->track() : nullptr;
    const auto composition = track ? track->composition() : nullptr;
    auto* timeline = this->timeline();
    auto* window = this->window();
    if (!composition || !timeline || !window)
        return false;
    const auto container = track->container();
    Start start;
    start.edge = handle->edge();
    start.x = std::floor(window->mouseLocationOutsideOfEventStream().x());
    start.secondLength = timeline->secondLength();
    start.scale = track->transform().time().scale;
    start.frameRate = composition->frameRate();
    start.trim = container->trim();
    start.edgeTime = start.edge == Edge::left ? composition->offset(track) : track->time().end();
    start.sourceDuration = container->audiovisual() ? container->audiovisual()->duration() : 0;
    // An unusable scale would write an infinite or undefined trim into the document.
    if (!trimStep(start, start.x))
        return false;

    QPointer<ClipView> clipView = dynamic_cast<ClipView*>(timeline->parentWidget());
    const petrin::Point clipOrigin = clipView ? clipView->bounds().origin : petrin::Point {};

    composition->normalizeTrackArrangement();
    if (clipView)
        clipView->setLocked(true);

    struct Drag {
        std::weak_ptr<TrimTimelineAction> action;
        std::shared_ptr<Track> track;
        std::shared_ptr<Composition> composition;
        QPointer<TimelineView> timeline;
        QPointer<platform::ui::Window> window;
        QPointer<ClipView> clipView;
        petrin::Point clipOrigin;
        Start start;
        double lastX = 0;
        InteractionHistory::Step step;
    };
    auto state = std::make_shared<Drag>(Drag {std::static_pointer_cast<TrimTimelineAction>(shared_from_this()), track, composition, timeline, window,
        clipView, clipOrigin, start, start.x, std::move(step)});

    platform::ui::MouseTracking::begin(timeline, [state](const platform::display::Event& event) {
        auto& drag = *state;
        if (event.type == EventType::leftMouseUp) {
            if (drag.clipView)
                drag.clipView->setLocked(false);
            // A set cursor stays until it is dropped: the timeline's own shows again.
            platform::ui::Cursor::restoreSystem();
            drag.composition->normalize();
            drag.step.commit();
            return;
        }
        if (event.type != EventType::leftMouseDragged || !drag.window)
            return;
        const QPoint pointer = drag.window->mouseLocationOutsideOfEventStream();
        const double x = std::floor(pointer.x());
        if (x == drag.lastX)
            return;
        drag.lastX = x;
        const auto next = trimStep(drag.start, x);
        if (!next)
            return;
        drag.track->container()->setTrim(next->trim);
        if (drag.start.edge == Edge::left) {
            if (startsItsOwnRun(drag.track)) {
                drag.composition->setOffset(next->offset, drag.track);
            } else if (drag.clipView) {
                // The storyline moves what follows the trimmed point: scroll so the content stays under the pointer.
                const double moved = std::round(next->shift * drag.start.secondLength);
                drag.clipView->setBoundsOrigin({drag.clipOrigin.x - moved, drag.clipOrigin.y});
            }
        }
        const auto action = drag.action.lock();
        if (!action || !drag.timeline)
            return;
        const auto inTimeline = drag.timeline->rootPoint(drag.timeline->mapFrom(drag.window.data(), QPointF(pointer)));
        const auto bounds = drag.timeline->rootNode()->bounds();
        std::optional<platform::ui::Cursor> cursor;
        if (QRectF(bounds.minX(), bounds.minY(), bounds.width(), bounds.height()).contains(QPointF(inTimeline.x, std::floor(inTimeline.y)))) {
            const double value = drag.start.edge == Edge::left ? next->trim.start : next->trim.end;
            cursor = cursorFor(drag.start.edge, value != 0);
        }
        action->setCursor(cursor);
        // No cursor update runs for the timeline while the drag holds the pointer.
        cursor.value_or(platform::ui::Cursor::arrow()).set();
    });
    return true;
}

}
