#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Display/Event.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/UI/Cursor.hpp"

#include <QMetaObject>
#include <QPointF>
#include <QPointer>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace platform::ui {
class ViewNode;
class Window;
}

namespace studio {

class InteractionHistory;
class TimelineInteraction;
class TimelineView;

// One tool of the timeline: what it listens to, whether it may act, the cursor it
// asks for and where its edits are recorded. Its interaction ("base") offers it the
// timeline's events and keeps one action key. Main thread only.
class TimelineAction : public std::enable_shared_from_this<TimelineAction> {
public:
    using FlagSignal = platform::reactive::Signal<bool, platform::reactive::NoError>;
    using CursorSignal = platform::reactive::Signal<std::optional<platform::ui::Cursor>, platform::reactive::NoError>;
    TimelineAction() = default;
    virtual ~TimelineAction();
    TimelineAction(const TimelineAction&) = delete;
    TimelineAction& operator=(const TimelineAction&) = delete;

    std::shared_ptr<TimelineInteraction> base() const { return m_base.lock(); }
    void setBase(std::weak_ptr<TimelineInteraction> base) { m_base = std::move(base); }
    TimelineView* timeline() const;
    // Performability follows at once, and again when the timeline is destroyed.
    virtual void setTimeline(TimelineView* timeline);

    // This very action is its interaction's key action.
    bool isKey() const;
    // Without an interaction nothing happens; otherwise the key action changes as asked
    // and the resulting flag is sent, changed or not.
    void setKey(bool isKey);
    bool makeKey();
    bool resignKey();
    virtual void didBecomeKey() { }
    virtual void didResignKey() { }

    bool isPerformable() const { return m_isPerformable; }
    // Sends only on a change.
    void setPerformable(bool isPerformable);
    // Whether the action may act now: it has a timeline.
    virtual bool canPerform() const { return !m_timeline.isNull(); }
    // The target of changes that may alter `canPerform()`.
    void synchronizePerformability() { setPerformable(canPerform()); }

    const std::optional<platform::ui::Cursor>& cursor() const { return m_cursor; }
    // Sends only when the cursor is another one (copies of one image cursor are the same).
    void setCursor(std::optional<platform::ui::Cursor> cursor);
    platform::display::EventMask gestures() const { return m_gestures; }
    void setGestures(platform::display::EventMask gestures) { m_gestures = gestures; }
    const std::shared_ptr<InteractionHistory>& history() const { return m_history; }
    void setHistory(std::shared_ptr<InteractionHistory> history) { m_history = std::move(history); }

    // The timeline's node under `point` and its ancestors up to the root, which stands
    // for the timeline; nearest first. `point` is in `view`'s coordinates, in the
    // window's without one. Empty without a timeline in a superview, or outside it.
    std::vector<std::shared_ptr<platform::ui::ViewNode>> views(QPointF point, const QWidget* view) const;

    // Where the pointer stands now in `node`'s coordinates; none outside a window's tree.
    static std::optional<petrin::Point> pointerIn(const platform::ui::ViewNode& node);

    // Offered an event of its gestures while performable; whether it took it.
    virtual bool receive(const platform::display::Event& event);
    // Runs the action from a button or a menu; whether it ran.
    virtual bool perform(const std::any& sender);

    // Each flag and cursor change described above is sent here.
    const FlagSignal& isKeySignal() const { return m_pipe.isKey.output; }
    const FlagSignal& isPerformableSignal() const { return m_pipe.isPerformable.output; }
    const CursorSignal& cursorSignal() const { return m_pipe.cursor.output; }

protected:
    // Whether the action may act on an event now: it is key, or the key action works
    // with it (conforms to `Compatible`).
    template<class Compatible>
    bool isAllowedToAct() const;
    // The option bits the action may act with: `whenKey` while it is key, else what the
    // key action grants through `read` of its `Compatible` interface; none when the key
    // action does not conform (or there is none).
    template<class Compatible, class Compatibility>
    std::optional<std::uint32_t> grantedOptions(Compatibility (Compatible::*read)() const, std::uint32_t whenKey = 1) const;
    std::shared_ptr<TimelineAction> keyAction() const;
    // The window of the timeline; null without one.
    platform::ui::Window* window() const;
    // The hit chain under the pointer as it stands now, not where an event happened.
    std::vector<std::shared_ptr<platform::ui::ViewNode>> viewsUnderPointer() const;
    // Calls `handler` with this action on every change of the timeline's selection,
    // on the main thread; none without a timeline.
    bindle::AutodisposablePtr observeSelection(std::function<void(TimelineAction&)> handler);
    // Performability following the timeline's selection and the track list of the
    // composition current at each selection change; ends with the value.
    struct SelectionAndTracks {
        bindle::AutodisposablePtr selection;
        std::shared_ptr<bindle::AutodisposablePtr> tracks;
    };
    SelectionAndTracks followSelectionAndTracks();

private:
    struct {
        FlagSignal::Pipe isKey = FlagSignal::pipe();
        FlagSignal::Pipe isPerformable = FlagSignal::pipe();
        CursorSignal::Pipe cursor = CursorSignal::pipe();
    } m_pipe;
    std::weak_ptr<TimelineInteraction> m_base;
    QPointer<TimelineView> m_timeline;
    QMetaObject::Connection m_timelineDestroyed;
    bool m_isPerformable = false;
    std::optional<platform::ui::Cursor> m_cursor;
    platform::display::EventMask m_gestures = 0;
    std::shared_ptr<InteractionHistory> m_history;
};

template<class Compatible>
bool TimelineAction::isAllowedToAct() const
{
    if (isKey())
        return true;
    return dynamic_cast<const Compatible*>(keyAction().get()) != nullptr;
}

template<class Compatible, class Compatibility>
std::optional<std::uint32_t> TimelineAction::grantedOptions(Compatibility (Compatible::*read)() const, std::uint32_t whenKey) const
{
    if (isKey())
        return whenKey;
    const auto* key = dynamic_cast<const Compatible*>(keyAction().get());
    if (!key)
        return std::nullopt;
    return (key->*read)().rawValue;
}

}
