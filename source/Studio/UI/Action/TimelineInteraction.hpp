#pragma once

#include "Studio/UI/Action/TimelineAction.hpp"

#include "Bindle/Autodisposable.hpp"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace studio {

class CropTimelineAction;
class CutTimelineAction;
class DuplicateTimelineAction;
class InteractionHistory;
class PositionTimelineAction;
class RemoveTimelineAction;
class SeekTimelineAction;
class SelectTimelineAction;
class TimelineView;
class TrimTimelineAction;

// The tools of one timeline: eight actions offered its events in a fixed order, one
// of them key (the tool the user picked), the cursor they ask for and the undo
// history their edits go to. Main thread only.
class TimelineInteraction : public std::enable_shared_from_this<TimelineInteraction> {
public:
    using Actions = std::vector<std::shared_ptr<TimelineAction>>;
    using ActionSignal = platform::reactive::Signal<std::shared_ptr<TimelineAction>, platform::reactive::NoError>;
    using CursorSignal = TimelineAction::CursorSignal;

    // The eight actions, not performable and without a cursor; `timeline` and `history`
    // may be null. The select action starts key.
    static std::shared_ptr<TimelineInteraction> make(TimelineView* timeline, std::shared_ptr<InteractionHistory> history);

    TimelineView* timeline() const;
    // Every action gets it too.
    void setTimeline(TimelineView* timeline);
    const std::shared_ptr<InteractionHistory>& history() const { return m_history; }
    // The replaced history forgets this interaction, the new one points back at it, and
    // every action records into it.
    void setHistory(std::shared_ptr<InteractionHistory> history);

    const std::shared_ptr<SeekTimelineAction>& seek() const { return m_seek; }
    const std::shared_ptr<SelectTimelineAction>& select() const { return m_select; }
    const std::shared_ptr<PositionTimelineAction>& position() const { return m_position; }
    const std::shared_ptr<TrimTimelineAction>& trim() const { return m_trim; }
    const std::shared_ptr<CutTimelineAction>& cut() const { return m_cut; }
    const std::shared_ptr<CropTimelineAction>& crop() const { return m_crop; }
    const std::shared_ptr<RemoveTimelineAction>& remove() const { return m_remove; }
    const std::shared_ptr<DuplicateTimelineAction>& duplicate() const { return m_duplicate; }
    // In the order events are offered to them.
    const Actions& actions() const { return m_actions; }
    // The old actions leave the interaction; the new ones get it, its timeline and its
    // history, and each cursor they send becomes the interaction's.
    void setActions(Actions actions);

    std::shared_ptr<TimelineAction> keyAction() const { return m_keyAction; }
    // The old key action resigns, the new one becomes key, then the change is sent;
    // the same action again changes and sends nothing.
    void setKeyAction(std::shared_ptr<TimelineAction> action);

    const std::optional<platform::ui::Cursor>& cursor() const { return m_cursor; }
    // Sends only when the cursor is another one.
    void setCursor(std::optional<platform::ui::Cursor> cursor);
    // Whether removing may leave no track at all; nothing sets it.
    bool allowsEmptyComposition() const { return m_allowsEmptyComposition; }
    void setAllowsEmptyComposition(bool allows) { m_allowsEmptyComposition = allows; }

    const ActionSignal& keyActionSignal() const { return m_pipe.keyAction.output; }
    const CursorSignal& cursorSignal() const { return m_pipe.cursor.output; }

private:
    TimelineInteraction();

    std::vector<bindle::AutodisposablePtr> m_harkline;
    struct {
        ActionSignal::Pipe keyAction = ActionSignal::pipe();
        CursorSignal::Pipe cursor = CursorSignal::pipe();
    } m_pipe;
    QPointer<TimelineView> m_timeline;
    std::shared_ptr<InteractionHistory> m_history;
    std::optional<platform::ui::Cursor> m_cursor;
    bool m_allowsEmptyComposition = false;
    std::shared_ptr<SeekTimelineAction> m_seek;
    std::shared_ptr<SelectTimelineAction> m_select;
    std::shared_ptr<PositionTimelineAction> m_position;
    std::shared_ptr<TrimTimelineAction> m_trim;
    std::shared_ptr<CutTimelineAction> m_cut;
    std::shared_ptr<CropTimelineAction> m_crop;
    std::shared_ptr<RemoveTimelineAction> m_remove;
    std::shared_ptr<DuplicateTimelineAction> m_duplicate;
    Actions m_actions;
    std::shared_ptr<TimelineAction> m_keyAction;
};

}
