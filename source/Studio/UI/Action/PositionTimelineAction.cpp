#include "Studio/UI/Action/PositionTimelineAction.hpp"

#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Bindle/Observe.hpp"
#include "Platform/UI/MouseTracking.hpp"
#include "Platform/UI/ViewNode.hpp"

#include <cmath>
#include <vector>

namespace studio {

using platform::display::EventType;

namespace {

// Keeps the dragged view under the pointer while the views around it lay themselves
// out again or move it into another storyline view.
class Follower : public std::enable_shared_from_this<Follower> {
public:
    Follower(std::shared_ptr<TrackView> view, petrin::Point grab) : m_view(std::move(view)), m_grab(grab) { }
    ~Follower() { stop(); }

    const std::shared_ptr<TrackView>& view() const { return m_view; }
    petrin::Point grab() const { return m_grab; }

    void step() const
    {
        const auto superview = m_view->superview();
        const auto pointer = superview ? TimelineAction::pointerIn(*superview) : std::nullopt;
        if (pointer)
            m_view->setFrameOrigin(PositionTimelineAction::followOrigin(*pointer, m_grab));
    }

    // The frames and superviews of every ancestor, and the view's own superview.
    void subscribe()
    {
        stop();
        const std::weak_ptr<Follower> weak = weak_from_this();
        const auto follow = [weak](const auto&) {
            if (const auto self = weak.lock())
                self->step();
        };
        const auto moved = [weak](const auto&) {
            if (const auto self = weak.lock()) {
                self->step();
                self->subscribe();
            }
        };
        for (auto node = m_view->superview(); node; node = node->superview()) {
            m_subscriptions.push_back(bindle::observe(node->frameSignal(), std::nullopt, follow));
            m_subscriptions.push_back(bindle::observe(node->superviewSignal(), std::nullopt, moved));
        }
        m_subscriptions.push_back(bindle::observe(m_view->superviewSignal(), std::nullopt, moved));
    }

    void stop()
    {
        auto subscriptions = std::move(m_subscriptions);
        m_subscriptions.clear();
        for (const auto& subscription : subscriptions)
            if (subscription)
                subscription->dispose();
    }

private:
    const std::shared_ptr<TrackView> m_view;
    const petrin::Point m_grab;
    std::vector<bindle::DisposablePtr> m_subscriptions;
};

}

petrin::Point PositionTimelineAction::followOrigin(petrin::Point pointer, petrin::Point grab)
{
    return {std::round(pointer.x - grab.x), std::round(pointer.y - grab.y)};
}

bool PositionTimelineAction::receive(const platform::display::Event& event)
{
    if (!isAllowedToAct<PositionCompatibleAction>() || !timeline() || !window())
        return false;
    for (const auto& node : viewsUnderPointer()) {
        if (const auto trackView = std::dynamic_pointer_cast<TrackView>(node))
            return receive(event, trackView);
    }
    return false;
}

bool PositionTimelineAction::receive(const platform::display::Event& event, const std::shared_ptr<TrackView>& trackView)
{
    if (event.type != EventType::leftMouseDragged || !trackView || !trackView->isSelected() || !trackView->track())
        return false;
    const auto composition = trackView->track()->composition();
    if (composition && history())
        return drag(trackView, history()->begin(composition, QStringLiteral("Position")));
    return drag(trackView);
}

bool PositionTimelineAction::drag(const std::shared_ptr<TrackView>& trackView, InteractionHistory::Step step)
{
    const auto track = trackView ? trackView->track() : nullptr;
    const auto composition = track ? track->composition() : nullptr;
    const auto compositionView = trackView ? trackView->compositionView() : nullptr;
    auto* timeline = this->timeline();
    const auto grab = trackView ? pointerIn(*trackView) : std::nullopt;
    if (!composition || !compositionView || !timeline || !grab)
        return false;

    // Whether the track lies over a storyline is judged against the rows the user sees
    // now, however they close up or open while the track joins or leaves one.
    compositionView->holdStorylineRows();
    auto follower = std::make_shared<Follower>(trackView, *grab);
    follower->subscribe();
    composition->normalizeTrackArrangement();
    trackView->setDragging(true);

    struct Drag {
        std::shared_ptr<Follower> follower;
        std::shared_ptr<Track> track;
        std::shared_ptr<Composition> composition;
        std::shared_ptr<CompositionView> compositionView;
        InteractionHistory::Step step;
    };
    auto state = std::make_shared<Drag>(Drag {std::move(follower), track, composition, compositionView, std::move(step)});

    platform::ui::MouseTracking::begin(timeline, [state](const platform::display::Event& event) {
        auto& drag = *state;
        const auto& view = drag.follower->view();
        if (event.type == EventType::leftMouseUp) {
            drag.follower->stop();
            drag.compositionView->releaseStorylineRows();
            view->setDragging(false);
            drag.composition->normalize();
            drag.step.commit();
            return;
        }
        if (event.type != EventType::leftMouseDragged)
            return;
        if (view->superview())
            drag.follower->step();
        if (const auto drop = drag.compositionView->dropPosition(*view, drag.follower->grab(), true)) {
            const auto& [position, storyline] = *drop;
            const auto current = drag.track->storyline();
            if (storyline && storyline != current) {
                storyline->add(drag.track, position);
            } else {
                if (!storyline && current)
                    current->remove(drag.track);
                drag.composition->arrange(drag.track, position);
            }
        }
        const auto superview = view->superview();
        if (!drag.track->storyline() && superview) {
            // A free track lands on the frame under its view's left edge.
            const double x = drag.compositionView->convertFrom(view->frame().origin, superview.get()).x;
            drag.composition->setOffset(drag.composition->frameTime(x / drag.compositionView->secondLength()), drag.track);
        }
    });
    return true;
}

}
