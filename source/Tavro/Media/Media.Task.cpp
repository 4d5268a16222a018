#include "Tavro/Media/Media.Task.hpp"

#include "Internal/Extension/Thread.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/Semaphore.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>

namespace tavro {

namespace foundation = platform::foundation;
using platform::reactive::Handlers;
using platform::reactive::NoError;

namespace {

std::shared_ptr<foundation::OperationQueue> sharedQueue()
{
    static const std::shared_ptr<foundation::OperationQueue> queue = [] {
        auto queue = foundation::OperationQueue::make();
        queue->setMaxConcurrentOperationCount(int(std::max<std::int64_t>(1, internal::processorCount())));
        queue->setQualityOfService(foundation::QualityOfService::userInitiated);
        return queue;
    }();
    return queue;
}

}

std::shared_ptr<foundation::OperationQueue> MediaTask::queue()
{
    return sharedQueue();
}

void MediaTask::cleanup(const std::vector<std::filesystem::path>& urls)
{
    for (const auto& url : urls) {
        std::error_code error;
        // A link is looked at (and removed) itself, never its target.
        if (!std::filesystem::exists(std::filesystem::symlink_status(url, error)))
            continue;
        std::filesystem::remove_all(url, error);
    }
}

void MediaTask::queue(std::function<void()> block)
{
    std::weak_ptr<MediaTask> weakTask = std::static_pointer_cast<MediaTask>(shared_from_this());
    auto target = m_queueing.queue ? m_queueing.queue : sharedQueue();
    target->addOperation([weakTask = std::move(weakTask), block = std::move(block), limit = m_queueing.timeLimit,
                            hook = m_queueing.observationHook] { runQueued(weakTask, block, limit, hook); });
}

void MediaTask::runQueued(const std::weak_ptr<MediaTask>& weakTask, const std::function<void()>& block, std::int64_t limit,
    const std::function<void(MediaTask&)>& hook)
{
    auto task = weakTask.lock();
    if (!task || isTerminated(task->state()))
        return;

    // Shared with the observer, which outlives this operation when the task runs
    // past the time limit: a late end then signals a semaphore nobody waits on.
    auto semaphore = foundation::Semaphore::make(0);
    const std::string description = task->typeDescription();
    const auto logger = internal::Logger::defaultInstance();

    if (hook)
        hook(*task);

    // The state signal completes when the task ends. It is interrupted instead when the
    // task is released unended, which frees the slot as well: nothing is left to wait for.
    auto observation = task->stateSignal().observe(Handlers<State, NoError> {
        .completed = [semaphore] { semaphore->signal(); },
        .interrupted = [semaphore] { semaphore->signal(); },
    });
    if (!observation) {
        logger->logError([&] { return "Failed to queue task: cannot observe completion of " + description; });
        return;
    }
    // Released, not disposed: the observation lasts as long as the signal does.
    observation.reset();

    logger->logDebug([&] { return "Starting queued " + description + " task\u2026"; });
    block();
    // The slot must not keep the task alive: its owner's release cancels it.
    task.reset();

    if (!semaphore->wait(std::chrono::seconds(limit))) {
        logger->logWarning([&] {
            return "Timed out " + description + " task in " + std::to_string(limit) + " s: Continuing to prevent accidental lock outs";
        });
        return;
    }
    logger->logDebug([&] { return "Completed " + description + " task"; });
}

}
