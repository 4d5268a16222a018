#include "Studio/UI/Action/InteractionHistory.hpp"

#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Platform/UI/Window.hpp"

namespace studio {

InteractionHistory::InteractionHistory(QUndoStack* undoStack)
    : m_undoStack(undoStack)
{
}

QUndoStack* InteractionHistory::undoStack() const
{
    if (m_undoStack)
        return m_undoStack;
    const auto interaction = m_interaction.lock();
    const auto* timeline = interaction ? interaction->timeline() : nullptr;
    return timeline ? platform::ui::undoStack(*timeline) : nullptr;
}

InteractionHistory::Step InteractionHistory::begin(const std::shared_ptr<Snapshotable>& target, std::optional<QString> name)
{
    Step step;
    auto* stack = undoStack();
    if (!stack || !target)
        return step;
    step.m_stack = stack;
    step.m_target = target;
    step.m_before = target->snapshot();
    step.m_name = std::move(name);
    return step;
}

void InteractionHistory::Step::commit()
{
    auto before = std::move(m_before);
    auto target = std::move(m_target);
    if (!before || !m_stack || !before->isMutable())
        return;
    m_stack->push(new SnapshotCommand(m_name.value_or(QString()), std::move(before), target->snapshot()));
}

SnapshotCommand::SnapshotCommand(const QString& text, std::shared_ptr<Snapshot> before, std::shared_ptr<Snapshot> after)
    : QUndoCommand(text)
    , m_before(std::move(before))
    , m_after(std::move(after))
{
}

void SnapshotCommand::undo()
{
    m_before->restore();
}

void SnapshotCommand::redo()
{
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    m_after->restore();
}

}
