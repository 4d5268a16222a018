#include "Studio/UI/Action/TimelineInteraction.hpp"

#include "Studio/UI/Action/CropTimelineAction.hpp"
#include "Studio/UI/Action/CutTimelineAction.hpp"
#include "Studio/UI/Action/DuplicateTimelineAction.hpp"
#include "Studio/UI/Action/InteractionHistory.hpp"
#include "Studio/UI/Action/PositionTimelineAction.hpp"
#include "Studio/UI/Action/RemoveTimelineAction.hpp"
#include "Studio/UI/Action/SeekTimelineAction.hpp"
#include "Studio/UI/Action/SelectTimelineAction.hpp"
#include "Studio/UI/Action/TrimTimelineAction.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

namespace studio {

TimelineInteraction::TimelineInteraction()
    : m_seek(std::make_shared<SeekTimelineAction>())
    , m_select(std::make_shared<SelectTimelineAction>())
    , m_position(std::make_shared<PositionTimelineAction>())
    , m_trim(std::make_shared<TrimTimelineAction>())
    , m_cut(std::make_shared<CutTimelineAction>())
    , m_crop(std::make_shared<CropTimelineAction>())
    , m_remove(std::make_shared<RemoveTimelineAction>())
    , m_duplicate(std::make_shared<DuplicateTimelineAction>())
{
}

std::shared_ptr<TimelineInteraction> TimelineInteraction::make(TimelineView* timeline, std::shared_ptr<InteractionHistory> history)
{
    std::shared_ptr<TimelineInteraction> interaction(new TimelineInteraction());
    interaction->setTimeline(timeline);
    interaction->setHistory(std::move(history));
    interaction->setActions({interaction->m_seek, interaction->m_select, interaction->m_position, interaction->m_trim, interaction->m_cut,
        interaction->m_crop, interaction->m_remove, interaction->m_duplicate});
    interaction->setKeyAction(interaction->m_select);
    return interaction;
}

TimelineView* TimelineInteraction::timeline() const
{
    return m_timeline;
}

void TimelineInteraction::setTimeline(TimelineView* timeline)
{
    m_timeline = timeline;
    for (const auto& action : m_actions)
        action->setTimeline(timeline);
}

void TimelineInteraction::setHistory(std::shared_ptr<InteractionHistory> history)
{
    if (m_history)
        m_history->setInteraction({});
    m_history = std::move(history);
    if (m_history)
        m_history->setInteraction(weak_from_this());
    for (const auto& action : m_actions)
        action->setHistory(m_history);
}

void TimelineInteraction::setActions(Actions actions)
{
    for (const auto& action : m_actions) {
        action->setBase({});
        action->setTimeline(nullptr);
        action->setHistory(nullptr);
    }
    m_actions = std::move(actions);
    m_harkline.clear();
    for (const auto& action : m_actions) {
        action->setBase(weak_from_this());
        action->setTimeline(m_timeline);
        action->setHistory(m_history);
        m_harkline.push_back(bindle::autodispose(action->cursorSignal().observeValues([weak = weak_from_this()](const std::optional<platform::ui::Cursor>& cursor) {
            if (const auto self = weak.lock())
                self->setCursor(cursor);
        })));
    }
}

void TimelineInteraction::setKeyAction(std::shared_ptr<TimelineAction> action)
{
    if (action == m_keyAction)
        return;
    const auto old = std::exchange(m_keyAction, action);
    // The interaction already holds the new action, so these only send the flags.
    if (old) {
        old->setKey(false);
        old->didResignKey();
    }
    if (action) {
        action->setKey(true);
        action->didBecomeKey();
    }
    m_pipe.keyAction.input.send(action);
}

void TimelineInteraction::setCursor(std::optional<platform::ui::Cursor> cursor)
{
    if (cursor == m_cursor)
        return;
    m_cursor = std::move(cursor);
    m_pipe.cursor.input.send(m_cursor);
}

}
