#include "Platform/Reactive/Scheduler.hpp"

namespace platform::reactive {

const std::shared_ptr<ImmediateScheduler>& ImmediateScheduler::shared()
{
    static const auto scheduler = std::make_shared<ImmediateScheduler>();
    return scheduler;
}

DisposablePtr ImmediateScheduler::schedule(std::function<void()> action)
{
    if (action)
        action();
    return nullptr;
}

}
