#pragma once

#include "Tavro/Media/Media.Task.hpp"

#include "Platform/Foundation/OperationQueue.hpp"
#include "Support/LogCollector.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrotest {

// A media task the test drives: `start()` reports running and queues a block that
// notes its start; the test ends it through `finish()` or `cancel()`.
class ManualMediaTask : public tavro::MediaTask {
public:
    // Queued as `queueing` says; on the shared queue by default.
    static std::shared_ptr<ManualMediaTask> make(tavro::MediaTaskQueueing queueing = {}, std::string description = "Tavro.MediaExportTask")
    {
        return Task::make<ManualMediaTask>(std::move(queueing), std::move(description));
    }

    std::string typeDescription() const override { return m_description; }

    void start() override
    {
        if (state() != State::ready)
            return;
        mediator()->start();
        std::weak_ptr<ManualMediaTask> weak = std::static_pointer_cast<ManualMediaTask>(shared_from_this());
        queue([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->blockStarted = std::chrono::steady_clock::now();
            self->previousStateAtStart = self->previous ? self->previous->state() : State::ready;
            ++self->blockRuns;
        });
    }

    void finish() { mediator()->finish(); }
    void reportProgress(double progress) { mediator()->progress(progress); }
    void fail(std::exception_ptr error) { mediator()->fail(std::move(error)); }

    // The task queued before this one, whose state the block notes when it starts.
    std::shared_ptr<ManualMediaTask> previous;
    std::atomic<int> blockRuns { 0 };
    std::atomic<State> previousStateAtStart { State::ready };
    std::chrono::steady_clock::time_point blockStarted;

private:
    friend class internal::Task;
    ManualMediaTask(tavro::MediaTaskQueueing queueing, std::string description)
        : MediaTask(Mediator::make(), std::move(queueing))
        , m_description(std::move(description))
    {
    }

    const std::string m_description;
};

// Every media-task test runs on a width-1 queue of its own with the log collected:
// the tasks it makes are handed `queueing()`.
class MediaTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue->setMaxConcurrentOperationCount(1);
    }

    void TearDown() override
    {
        queue->setSuspended(false);
        queue->waitUntilAllOperationsAreFinished();
    }

    // The fixture's queue, with the time limit and observation hook the test set.
    tavro::MediaTaskQueueing queueing() const { return { .queue = queue, .timeLimit = timeLimit, .observationHook = observationHook }; }

    // The logged messages, each as "[LEVEL] message" without the time stamp.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> result;
        for (auto line : log.collector->lines()) {
            while (!line.empty() && line.back() == '\n')
                line.pop_back();
            auto level = line.find(" [");
            result.push_back(level == std::string::npos ? line : line.substr(level + 1));
        }
        return result;
    }

    support::DefaultLogScope log;
    const std::shared_ptr<platform::foundation::OperationQueue> queue = platform::foundation::OperationQueue::make();
    std::int64_t timeLimit = 900;
    std::function<void(tavro::MediaTask&)> observationHook;
};

}
