#pragma once

#include "Internal/Progression.hpp"
#include "Internal/Task.hpp"
#include "Bindle/Autodisposable.hpp"

#include <memory>

namespace internal {

// A progression that follows one task from the moment it is made: it takes the
// task's progress (clamped to 0...1), ends `finished` when the task finished or
// failed and `cancelled` when it was cancelled, and cancelling it cancels the task
// (the progression itself changes only when the task's state does).
//
// Made for a task that has already ended it stays active at 0: the task's signals
// have completed, so neither the current state nor the progress arrives. Make it
// before starting the task.
//
// Usable from any thread; the task's changes arrive on the thread that made them.
// Holds the task strongly; the task's signals hold it weakly.
class TaskProgression : public Progression {
public:
    static std::shared_ptr<TaskProgression> make(std::shared_ptr<Task> task);

    const std::shared_ptr<Task>& task() const { return m_task; }

    void cancel() override;

private:
    explicit TaskProgression(std::shared_ptr<Task> task);
    void follow();
    void terminate(Task::State state);

    const std::shared_ptr<Task> m_task;
    // The observation of the task, ended with the progression.
    bindle::AutodisposablePtr m_harkline;
};

}
