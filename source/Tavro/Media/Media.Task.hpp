#pragma once

#include "Internal/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::foundation {
class OperationQueue;
}

namespace tavro {

class MediaTask;

// Where a media task queues its work. The defaults are what the application runs
// with; a test hands its own to the task (or to the center that makes its tasks).
struct MediaTaskQueueing {
    // The queue of the task's slot (null: the shared one, `MediaTask::queue()`).
    std::shared_ptr<platform::foundation::OperationQueue> queue;
    // How long a task holds its slot at most, in whole seconds (the warning line prints it).
    std::int64_t timeLimit = 900;
    // Run on the operation's thread just before the task's end is observed (null: none).
    std::function<void(MediaTask&)> observationHook;
};

// The base of the library's long media jobs (processing a recording or an import,
// exporting a GIF or a movie). Every such job does its work on one process-wide
// operation queue as wide as the machine: a job holds one slot from the moment its
// queued block starts until the task ends, or for at most the time limit (900 s),
// so media work never swamps the processors and a stuck job never locks the others
// out for good. Subclasses move to running in `start()` and then `queue` the block
// that starts their asynchronous work.
//
// Made through `internal::Task::make<Subclass>(...)`. Usable from any thread; the
// queue's operations run on the platform's operation threads, never on the shared
// thread pool or a serial queue, so a slot that blocks cannot starve the transcoders
// and writers the task waits for.
class MediaTask : public internal::Task {
public:
    // The shared queue (made on first use: as many slots as processors, at least one,
    // user-initiated quality of service, no name).
    static std::shared_ptr<platform::foundation::OperationQueue> queue();

    // The name the queue's log lines give the task: the same for every instance of a
    // class, so two queued exports log identical lines.
    virtual std::string typeDescription() const { return "Tavro.MediaTask"; }

    // Removes each path that exists (a directory with its contents, a symbolic link
    // as a link); a removal that fails is ignored without a word.
    virtual void cleanup(const std::vector<std::filesystem::path>& urls);

    // Adds one operation to the task's queue (the shared one unless it was given
    // another) and returns at once. The operation holds the task
    // weakly and `block` strongly; unless the task is gone or has ended by then, it
    // runs `block` on its own thread and keeps the slot until the task ends (or the
    // time limit passes; the task then goes on, outside the queue's count).
    virtual void queue(std::function<void()> block);

protected:
    explicit MediaTask(std::shared_ptr<Mediator> mediator, MediaTaskQueueing queueing = {})
        : Task(std::move(mediator))
        , m_queueing(std::move(queueing))
    {
    }

private:
    static void runQueued(const std::weak_ptr<MediaTask>& weakTask, const std::function<void()>& block, std::int64_t timeLimit,
        const std::function<void(MediaTask&)>& observationHook);

    const MediaTaskQueueing m_queueing;
};

}
