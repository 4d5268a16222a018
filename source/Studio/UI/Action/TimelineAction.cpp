#include "Studio/UI/Action/TimelineAction.hpp"

#include "Studio/Studio/Composition.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Bindle/Notifications.hpp"
#include "Bindle/Observe.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/UI/ViewNode.hpp"
#include "Platform/UI/ViewNodeHost.hpp"
#include "Platform/UI/Window.hpp"

#include <QWidget>

namespace studio {

TimelineAction::~TimelineAction()
{
    QObject::disconnect(m_timelineDestroyed);
}

TimelineView* TimelineAction::timeline() const
{
    return m_timeline;
}

void TimelineAction::setTimeline(TimelineView* timeline)
{
    QObject::disconnect(m_timelineDestroyed);
    m_timeline = timeline;
    setPerformable(canPerform());
    if (timeline) {
        // A widget announces its end while the guarded pointer still holds it.
        m_timelineDestroyed = QObject::connect(timeline, &QObject::destroyed, [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->m_timeline = nullptr;
                self->synchronizePerformability();
            }
        });
    }
}

std::shared_ptr<TimelineAction> TimelineAction::keyAction() const
{
    const auto interaction = base();
    return interaction ? interaction->keyAction() : nullptr;
}

bool TimelineAction::isKey() const
{
    return keyAction().get() == this;
}

void TimelineAction::setKey(bool isKey)
{
    const auto interaction = base();
    if (!interaction)
        return;
    if (isKey && !this->isKey())
        interaction->setKeyAction(shared_from_this());
    else if (!isKey && this->isKey())
        interaction->setKeyAction(nullptr);
    m_pipe.isKey.input.send(this->isKey());
}

bool TimelineAction::makeKey()
{
    setKey(true);
    return isKey();
}

bool TimelineAction::resignKey()
{
    setKey(false);
    return !isKey();
}

void TimelineAction::setPerformable(bool isPerformable)
{
    if (isPerformable == m_isPerformable)
        return;
    m_isPerformable = isPerformable;
    m_pipe.isPerformable.input.send(isPerformable);
}

void TimelineAction::setCursor(std::optional<platform::ui::Cursor> cursor)
{
    if (cursor == m_cursor)
        return;
    m_cursor = std::move(cursor);
    m_pipe.cursor.input.send(m_cursor);
}

std::vector<std::shared_ptr<platform::ui::ViewNode>> TimelineAction::views(QPointF point, const QWidget* view) const
{
    std::vector<std::shared_ptr<platform::ui::ViewNode>> chain;
    auto* timeline = this->timeline();
    auto* superview = timeline ? timeline->parentWidget() : nullptr;
    if (!superview)
        return chain;
    if (!view)
        point = superview->mapFrom(superview->window(), point);
    else if (view != superview)
        point = superview->mapFromGlobal(view->mapToGlobal(point));
    for (auto node = timeline->hitTest(point); node; node = node->superview())
        chain.push_back(node);
    return chain;
}

platform::ui::Window* TimelineAction::window() const
{
    auto* timeline = this->timeline();
    return timeline ? qobject_cast<platform::ui::Window*>(timeline->window()) : nullptr;
}

std::vector<std::shared_ptr<platform::ui::ViewNode>> TimelineAction::viewsUnderPointer() const
{
    auto* window = this->window();
    if (!window)
        return {};
    return views(window->mouseLocationOutsideOfEventStream(), nullptr);
}

std::optional<petrin::Point> TimelineAction::pointerIn(const platform::ui::ViewNode& node)
{
    auto* window = node.window();
    auto* host = node.host();
    QWidget* hostWidget = host ? host->hostWidget() : nullptr;
    if (!window || !hostWidget)
        return std::nullopt;
    // From the window into the tree's root, which is the host's coordinate space, then down.
    const QPointF inHost = hostWidget->mapFrom(window, QPointF(window->mouseLocationOutsideOfEventStream()));
    return node.convertFrom(host->rootPoint(inHost), nullptr);
}

bindle::AutodisposablePtr TimelineAction::observeSelection(std::function<void(TimelineAction&)> handler)
{
    auto* timeline = this->timeline();
    if (!timeline)
        return nullptr;
    return bindle::autodispose(bindle::observe(timeline->reactive().selection->signal(), bindle::ObservationMode::ui,
        [weak = weak_from_this(), handler = std::move(handler)](const TimelineView::Selection&) {
            if (const auto self = weak.lock())
                handler(*self);
        }));
}

TimelineAction::SelectionAndTracks TimelineAction::followSelectionAndTracks()
{
    SelectionAndTracks followed;
    followed.tracks = std::make_shared<bindle::AutodisposablePtr>();
    followed.selection = observeSelection([slot = std::weak_ptr(followed.tracks)](TimelineAction& self) {
        self.synchronizePerformability();
        const auto tracks = slot.lock();
        if (!tracks)
            return;
        // The composition may have changed with the selection: follow the current one's tracks.
        *tracks = nullptr;
        auto* timeline = self.timeline();
        if (const auto composition = timeline ? timeline->composition() : nullptr) {
            *tracks = bindle::autodispose(bindle::observe(bindle::notifications(composition, Composition::tracksDidChangeNotification()),
                bindle::ObservationMode::ui, [weak = self.weak_from_this()](const auto&) {
                    if (const auto action = weak.lock())
                        action->synchronizePerformability();
                }));
        }
    });
    return followed;
}

bool TimelineAction::receive(const platform::display::Event&)
{
    return false;
}

bool TimelineAction::perform(const std::any&)
{
    return false;
}

}
