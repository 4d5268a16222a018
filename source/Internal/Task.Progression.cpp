#include "Internal/Task.Progression.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Sturdel/Fatal.hpp"

#include <string>

namespace internal {

using platform::reactive::CompositeDisposable;

std::shared_ptr<TaskProgression> TaskProgression::make(std::shared_ptr<Task> task)
{
    std::shared_ptr<TaskProgression> progression(new TaskProgression(std::move(task)));
    progression->installHandlers();
    progression->follow();
    return progression;
}

TaskProgression::TaskProgression(std::shared_ptr<Task> task)
    : Progression(Mediator::make())
    , m_task(std::move(task))
{
}

void TaskProgression::follow()
{
    std::weak_ptr<TaskProgression> weak = std::static_pointer_cast<TaskProgression>(shared_from_this());
    auto observations = CompositeDisposable::make();
    observations->add(m_task->reactiveState()->producer().start(platform::reactive::Handlers<Task::State, platform::reactive::NoError> {
        .value = [weak](const Task::State& state) {
            if (!Task::isTerminated(state))
                return;
            if (auto self = weak.lock())
                self->terminate(state);
        },
    }));
    observations->add(m_task->reactiveProgress()->producer().start(platform::reactive::Handlers<double, platform::reactive::NoError> {
        .value = [weak](const double& progress) {
            if (auto self = weak.lock()) {
                if (auto handler = self->mediator()->progress)
                    handler(progress);
            }
        },
    }));
    m_harkline = bindle::autodispose(observations);
}

void TaskProgression::terminate(Task::State state)
{
    if (!Task::isTerminated(state))
        sturdel::fatal("The provider " + std::string(Task::name(state)) + " state must be terminated.");
    auto handler = state == Task::State::cancelled ? mediator()->cancel : mediator()->finish;
    if (handler)
        handler();
}

void TaskProgression::cancel()
{
    m_task->cancel();
}

}
