#include "Studio/UI/Action/SeekTimelineAction.hpp"

#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Timeline/TimelineRulerView.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Platform/UI/MouseTracking.hpp"
#include "Platform/UI/ViewNode.hpp"
#include "Platform/UI/Window.hpp"

#include <algorithm>
#include <cmath>

namespace studio {

using platform::display::EventType;

bool SeekTimelineAction::receive(const platform::display::Event& event)
{
    const auto options = grantedOptions(&SeekCompatibleAction::seekCompatibility);
    if (!options)
        return false;
    const bool seeksOnClick = *options & 1;
    auto* timeline = this->timeline();
    const auto compositionView = timeline ? timeline->compositionView() : nullptr;
    if (!compositionView || !window())
        return false;
    const auto chain = viewsUnderPointer();
    const auto root = timeline->rootNode();
    const bool inTimeline = std::find(chain.begin(), chain.end(), root) != chain.end();
    if (event.type == EventType::leftMouseUp && seeksOnClick && inTimeline) {
        seek();
        return true;
    }
    if (event.type != EventType::leftMouseDragged)
        return true;
    const bool onBackground = !chain.empty() && (chain.front() == root || chain.front() == compositionView);
    const bool onRuler = std::any_of(chain.begin(), chain.end(), [](const auto& node) { return std::dynamic_pointer_cast<TimelineRulerView>(node) != nullptr; });
    if (!onBackground && !onRuler)
        return true;
    // The rest of the drag scrubs; the event that started it moves nothing.
    platform::ui::MouseTracking::begin(timeline, [weak = weak_from_this()](const platform::display::Event& next) {
        const auto self = std::static_pointer_cast<SeekTimelineAction>(weak.lock());
        if (self && next.type == EventType::leftMouseDragged)
            self->seek();
    });
    return true;
}

void SeekTimelineAction::seek()
{
    auto* timeline = this->timeline();
    const auto compositionView = timeline ? timeline->compositionView() : nullptr;
    auto* window = this->window();
    if (!compositionView || !window)
        return;
    const double x = timeline->rootPoint(timeline->mapFrom(window, QPointF(window->mouseLocationOutsideOfEventStream()))).x;
    timeline->setTime((std::floor(x - 1) - compositionView->frame().minX()) / compositionView->secondLength());
    timeline->sendAction(timeline->action(), timeline->target());
}

}
