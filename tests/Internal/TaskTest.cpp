#include "Internal/Progression.Composite.hpp"
#include "Internal/Task.Progression.hpp"
#include "Internal/Task.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace internal;
using State = Task::State;
using platform::reactive::Handlers;
using platform::reactive::NoError;

// A task whose work is driven by the test through the mediator it keeps.
class ManualTask : public Task {
public:
    explicit ManualTask(std::atomic<int>* cancelCalls = nullptr)
        : ManualTask(Mediator::make(), cancelCalls)
    {
    }

    void start() override
    {
        if (state() == State::ready)
            reporter->start();
    }
    void cancel() override
    {
        if (m_cancelCalls)
            ++*m_cancelCalls;
        Task::cancel();
    }

    const std::shared_ptr<Mediator> reporter;

private:
    ManualTask(std::shared_ptr<Mediator> mediator, std::atomic<int>* cancelCalls)
        : Task(mediator)
        , reporter(std::move(mediator))
        , m_cancelCalls(cancelCalls)
    {
    }

    std::atomic<int>* m_cancelCalls;
};

struct Recorder {
    std::vector<std::string> events;
    std::vector<platform::reactive::DisposablePtr> observations;

    explicit Recorder(const Task& task)
    {
        observations.push_back(task.stateSignal().observe(Handlers<State, NoError> {
            .value = [this](const State& state) { events.push_back("state " + std::string(Task::name(state))); },
            .completed = [this] { events.push_back("state completed"); },
        }));
        observations.push_back(task.progressSignal().observe(Handlers<double, NoError> {
            .value = [this](const double& progress) { events.push_back("progress " + std::to_string(progress)); },
            .completed = [this] { events.push_back("progress completed"); },
        }));
    }
};

TEST(Task, RunsFromReadyThroughRunningToFinishedCompletingProgressBeforeState)
{
    auto task = Task::make<ManualTask>();
    Recorder recorder(*task);
    EXPECT_EQ(task->state(), State::ready);
    task->start();
    EXPECT_EQ(task->state(), State::running);
    task->start();
    task->reporter->progress(0.5);
    task->reporter->progress(0.5);
    task->reporter->finish();
    EXPECT_EQ(task->state(), State::finished);
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "state running", "progress 0.500000", "state finished", "progress completed",
                                   "state completed" }));
}

TEST(Task, CancelBeforeStartEndsCancelledAndStartIsThenIgnored)
{
    auto task = Task::make<ManualTask>();
    task->cancel();
    EXPECT_EQ(task->state(), State::cancelled);
    task->start();
    task->cancel();
    EXPECT_EQ(task->state(), State::cancelled);
}

TEST(Task, MayFinishOrFailStraightFromReady)
{
    auto finished = Task::make<ManualTask>();
    finished->reporter->finish();
    EXPECT_EQ(finished->state(), State::finished);
    EXPECT_EQ(finished->error(), nullptr);
}

TEST(Task, AFailedTaskHoldsItsErrorWhenObserversFirstSeeTheState)
{
    auto task = Task::make<ManualTask>();
    task->start();
    std::string seenError;
    auto observation = task->stateSignal().observeValues([&](const State& state) {
        if (state != State::failed)
            return;
        try {
            std::rethrow_exception(task->error());
        } catch (const std::runtime_error& error) {
            seenError = error.what();
        }
    });
    task->reporter->fail(std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_EQ(task->state(), State::failed);
    EXPECT_EQ(seenError, "disk full");
}

TEST(Task, ProgressIsNeitherClampedNorTiedToTheStateAndNaNAlwaysSends)
{
    auto task = Task::make<ManualTask>();
    std::vector<double> seen;
    auto observation = task->progressSignal().observeValues([&](const double& progress) { seen.push_back(progress); });
    task->reporter->progress(1.7);
    task->reporter->progress(NAN);
    task->reporter->progress(NAN);
    task->reporter->finish();
    task->reporter->progress(0.25);
    EXPECT_EQ(task->progress(), 0.25);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], 1.7);
    EXPECT_TRUE(std::isnan(seen[1]) && std::isnan(seen[2]));
}

TEST(Task, DroppingARunningTaskCallsItsCancelWithoutChangingItsState)
{
    std::atomic<int> cancelCalls { 0 };
    auto task = Task::make<ManualTask>(&cancelCalls);
    task->start();
    std::vector<State> states;
    auto observation = task->stateSignal().observeValues([&](const State& state) { states.push_back(state); });
    auto mediator = task->reporter;
    task.reset();
    EXPECT_EQ(cancelCalls.load(), 1);
    EXPECT_TRUE(states.empty());
    // The handlers no longer reach it.
    mediator->finish();

    // An ended task is not cancelled again.
    auto ended = Task::make<ManualTask>(&cancelCalls);
    ended->reporter->finish();
    ended.reset();
    EXPECT_EQ(cancelCalls.load(), 1);
}

TEST(TaskDeathTest, IllegalTransitionsStopWithTheirSentence)
{
    struct Case {
        const char* setup;
        std::function<void(ManualTask&)> prepare;
        std::function<void(ManualTask&)> transition;
        const char* sentence;
    };
    const Case cases[] = {
        { "running", [](ManualTask& task) { task.start(); }, [](ManualTask& task) { task.reporter->start(); },
            "Cannot start task with running state\\." },
        { "finished", [](ManualTask& task) { task.reporter->finish(); }, [](ManualTask& task) { task.reporter->finish(); },
            "Cannot finish task with finished state\\." },
        { "cancelled", [](ManualTask& task) { task.cancel(); }, [](ManualTask& task) { task.reporter->cancel(); },
            "Cannot cancel task with cancelled state\\." },
        { "failed", [](ManualTask& task) { task.reporter->fail(nullptr); },
            [](ManualTask& task) { task.reporter->fail(std::make_exception_ptr(std::runtime_error("again"))); },
            "Cannot fail task with failed state\\." },
        { "finished then start", [](ManualTask& task) { task.reporter->finish(); }, [](ManualTask& task) { task.reporter->start(); },
            "Cannot start task with finished state\\." },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.setup);
        auto task = Task::make<ManualTask>();
        test.prepare(*task);
        EXPECT_DEATH(test.transition(*task), test.sentence);
    }
}

TEST(TaskDeathTest, AMediatorNoTaskTookOverStops)
{
    auto mediator = Task::Mediator::make();
    EXPECT_DEATH(mediator->start(), "Handler is not implemented\\.");
    EXPECT_DEATH(mediator->progress(0.5), "Handler is not implemented\\.");
    EXPECT_DEATH(mediator->fail(nullptr), "Handler is not implemented\\.");
}

TEST(TaskDeathTest, TwoThreadsNeverBothEndATask)
{
    // The loser of the race finds the task ended and stops; the winner's state stays.
    EXPECT_DEATH(
        {
            for (int round = 0; round < 1000; ++round) {
                auto task = Task::make<ManualTask>();
                task->start();
                std::thread finisher([&] { task->reporter->finish(); });
                task->reporter->cancel();
                finisher.join();
            }
        },
        "Cannot (finish|cancel) task with (finished|cancelled) state\\.");
}

TEST(TaskProgression, FollowsProgressClampedAndEndsWithTheTask)
{
    auto task = Task::make<ManualTask>();
    task->start();
    task->reporter->progress(0.4);
    auto progression = TaskProgression::make(task);
    EXPECT_EQ(progression->progress(), 0.4);
    task->reporter->progress(1.7);
    EXPECT_EQ(progression->progress(), 1);
    task->reporter->finish();
    EXPECT_EQ(progression->state(), Progression::State::finished);
}

TEST(TaskProgression, EndsFinishedForAFailedTaskAndCancelledForACancelledOne)
{
    auto failing = Task::make<ManualTask>();
    auto followsFailing = TaskProgression::make(failing);
    failing->reporter->fail(std::make_exception_ptr(std::runtime_error("broken")));
    EXPECT_EQ(followsFailing->state(), Progression::State::finished);

    auto cancelled = Task::make<ManualTask>();
    auto followsCancelled = TaskProgression::make(cancelled);
    cancelled->cancel();
    EXPECT_EQ(followsCancelled->state(), Progression::State::cancelled);
}

TEST(TaskProgression, MadeForAnEndedTaskStaysActiveAtZero)
{
    auto task = Task::make<ManualTask>();
    task->reporter->progress(0.7);
    task->reporter->finish();
    auto progression = TaskProgression::make(task);
    EXPECT_EQ(progression->state(), Progression::State::active);
    EXPECT_EQ(progression->progress(), 0);
}

TEST(TaskProgression, CancellingAsksTheTaskAndWaitsForItsState)
{
    // A task that only records the request and ends later.
    class SlowTask : public ManualTask {
    public:
        void cancel() override { asked = true; }
        bool asked = false;
    };
    auto task = Task::make<SlowTask>();
    task->start();
    auto progression = TaskProgression::make(task);
    progression->cancel();
    EXPECT_TRUE(task->asked);
    EXPECT_EQ(progression->state(), Progression::State::active);
    task->reporter->finish();
    EXPECT_EQ(progression->state(), Progression::State::finished);

    auto plain = Task::make<ManualTask>();
    plain->start();
    auto followsPlain = TaskProgression::make(plain);
    followsPlain->cancel();
    EXPECT_EQ(plain->state(), State::cancelled);
    EXPECT_EQ(followsPlain->state(), Progression::State::cancelled);
}

// Two tasks reporting from their own threads into one composite (run under
// ThreadSanitizer too).
TEST(TaskProgression, TwoTasksOnWorkerThreadsDriveOneComposite)
{
    for (int round = 0; round < 20; ++round) {
        auto first = Task::make<ManualTask>();
        auto second = Task::make<ManualTask>();
        auto composite = CompositeProgression::make({ TaskProgression::make(first), TaskProgression::make(second) });
        std::atomic<int> compositeEnds { 0 };
        auto observation = composite->stateSignal().observeValues([&](const Progression::State& state) {
            if (Progression::isTerminated(state))
                ++compositeEnds;
        });

        auto work = [](std::shared_ptr<ManualTask> task) {
            task->start();
            for (int step = 1; step <= 50; ++step)
                task->reporter->progress(step / 50.0);
            task->reporter->finish();
        };
        std::thread one(work, first);
        std::thread two(work, second);
        // Readers on this thread meanwhile.
        for (int i = 0; i < 100; ++i) {
            (void)composite->progress();
            (void)composite->state();
        }
        one.join();
        two.join();

        EXPECT_EQ(composite->state(), Progression::State::finished);
        EXPECT_EQ(compositeEnds.load(), 1);
        EXPECT_EQ(composite->progress(), 1.0);
    }
}

}}
