#include "Tavro/Media/Media.Task.hpp"

#include "Internal/Extension/Thread.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/Semaphore.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <system_error>

namespace tavro {

namespace foundation = platform::foundation;
using platform::reactive::Handlers;
using platform::reactive::NoError;

namespace {

constexpr std::int64_t defaultTimeLimit = 900;

struct Seams {
    std::mutex mutex;
    std::shared_ptr<foundation::OperationQueue> queue;
    std::function<void(MediaTask&)> observationHook;
};

Seams& seams()
{
    // Leaked on purpose: operations still running at exit may read it.
    static auto* seams = new Seams();
    return *seams;
}

std::atomic<std::int64_t> timeLimit { defaultTimeLimit };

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
    {
        std::lock_guard guard(seams().mutex);
        if (seams().queue)
            return seams().queue;
    }
    return sharedQueue();
}

void MediaTask::setQueue(std::shared_ptr<foundation::OperationQueue> queue)
{
    std::lock_guard guard(seams().mutex);
    seams().queue = std::move(queue);
}

void MediaTask::setTimeLimit(std::int64_t seconds)
{
    timeLimit.store(seconds, std::memory_order_relaxed);
}

void MediaTask::setObservationHook(std::function<void(MediaTask&)> hook)
{
    std::lock_guard guard(seams().mutex);
    seams().observationHook = std::move(hook);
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
    queue()->addOperation([weakTask = std::move(weakTask), block = std::move(block)] { runQueued(weakTask, block); });
}

void MediaTask::runQueued(const std::weak_ptr<MediaTask>& weakTask, const std::function<void()>& block)
{
    auto task = weakTask.lock();
    if (!task || isTerminated(task->state()))
        return;

    // Shared with the observer, which outlives this operation when the task runs
    // past the time limit: a late end then signals a semaphore nobody waits on.
    auto semaphore = foundation::Semaphore::make(0);
    const std::string description = task->typeDescription();
    const auto logger = internal::Logger::defaultInstance();

    std::function<void(MediaTask&)> hook;
    {
        std::lock_guard guard(seams().mutex);
        hook = seams().observationHook;
    }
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

    const std::int64_t limit = timeLimit.load(std::memory_order_relaxed);
    if (!semaphore->wait(std::chrono::seconds(limit))) {
        logger->logWarning([&] {
            return "Timed out " + description + " task in " + std::to_string(limit) + " s: Continuing to prevent accidental lock outs";
        });
        return;
    }
    logger->logDebug([&] { return "Completed " + description + " task"; });
}

}
