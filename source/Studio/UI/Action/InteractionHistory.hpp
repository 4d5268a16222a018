#pragma once

#include "Studio/Studio/Snapshot.hpp"

#include <QPointer>
#include <QString>
#include <QUndoStack>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace studio {

class TimelineInteraction;

// Makes every edit of the timeline actions one undo step without the actions knowing
// how to invert themselves: the object an edit touches is captured before and after
// it, undo restores the first capture and redo the second. An edit that changes
// nothing leaves no step. Main thread only.
class InteractionHistory {
public:
    // Steps go to `undoStack` when given, else to the stack of the window that
    // holds the interaction's timeline.
    explicit InteractionHistory(QUndoStack* undoStack = nullptr);

    std::shared_ptr<TimelineInteraction> interaction() const { return m_interaction.lock(); }
    void setInteraction(std::weak_ptr<TimelineInteraction> interaction) { m_interaction = std::move(interaction); }
    QUndoStack* fixedUndoStack() const { return m_undoStack; }
    // Where a step made now goes; null while edits run unrecorded.
    QUndoStack* undoStack() const;

    // An edit under way, from the capture before it to its commit.
    class Step {
    public:
        Step() = default;
        // Pushes one step named by the name given to `begin` when the target changed
        // since then. Only the first commit counts.
        void commit();

    private:
        friend class InteractionHistory;
        QPointer<QUndoStack> m_stack;
        std::shared_ptr<Snapshotable> m_target;
        std::shared_ptr<Snapshot> m_before;
        std::optional<QString> m_name;
    };

    // Captures `target` for an edit that ends later, as a drag does.
    Step begin(const std::shared_ptr<Snapshotable>& target, std::optional<QString> name);

    // Runs `action` as one edit of `target` and returns its result unchanged.
    template<class Action>
    std::invoke_result_t<Action&> snapshot(const std::shared_ptr<Snapshotable>& target, std::optional<QString> name, Action&& action)
    {
        auto step = begin(target, std::move(name));
        if constexpr (std::is_void_v<std::invoke_result_t<Action&>>) {
            action();
            step.commit();
        } else {
            auto result = action();
            step.commit();
            return result;
        }
    }

private:
    std::weak_ptr<TimelineInteraction> m_interaction;
    QPointer<QUndoStack> m_undoStack;
};

// One recorded edit: undo puts back the state before it, redo the state after it.
class SnapshotCommand : public QUndoCommand {
public:
    SnapshotCommand(const QString& text, std::shared_ptr<Snapshot> before, std::shared_ptr<Snapshot> after);
    void undo() override;
    // The edit has run when the step is pushed; only later redos restore.
    void redo() override;

private:
    std::shared_ptr<Snapshot> m_before;
    std::shared_ptr<Snapshot> m_after;
    bool m_pushed = false;
};

}
