#include "Tavro/Media/MediaTaskFixture.hpp"

#include "Internal/Extension/Thread.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/Wait.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using tavrotest::ManualMediaTask;
using State = internal::Task::State;

using MediaTaskQueue = tavrotest::MediaTaskTest;
using MediaTaskCleanup = tavrotest::MediaTaskTest;

long count(const std::vector<std::string>& messages, const std::string& message)
{
    return std::count(messages.begin(), messages.end(), message);
}

TEST_F(MediaTaskQueue, SharedQueueIsAsWideAsTheMachineAtUserInitiatedQuality)
{
    auto shared = tavro::MediaTask::queue();
    EXPECT_EQ(shared, tavro::MediaTask::queue());
    EXPECT_EQ(shared->maxConcurrentOperationCount(), int(internal::processorCount()));
    EXPECT_GE(shared->maxConcurrentOperationCount(), 1);
    EXPECT_EQ(shared->qualityOfService(), platform::foundation::QualityOfService::userInitiated);
    EXPECT_EQ(shared->name(), "");
}

TEST_F(MediaTaskQueue, EachTaskHoldsItsSlotUntilItEnds)
{
    auto a = ManualMediaTask::make(queueing());
    auto b = ManualMediaTask::make(queueing());
    auto c = ManualMediaTask::make(queueing());
    b->previous = a;
    c->previous = b;
    a->start();
    b->start();
    c->start();
    EXPECT_EQ(b->state(), State::running) << "a task waiting for its slot already reports running";

    ASSERT_TRUE(support::waitUntil([&] { return a->blockRuns == 1; }));
    EXPECT_EQ(b->blockRuns, 0);
    a->finish();
    ASSERT_TRUE(support::waitUntil([&] { return b->blockRuns == 1; }));
    EXPECT_EQ(b->previousStateAtStart, State::finished);
    EXPECT_EQ(c->blockRuns, 0);
    b->cancel();
    ASSERT_TRUE(support::waitUntil([&] { return c->blockRuns == 1; }));
    EXPECT_EQ(c->previousStateAtStart, State::cancelled);
    c->finish();
    queue->waitUntilAllOperationsAreFinished();

    const auto lines = messages();
    EXPECT_EQ(count(lines, "[DEBUG] Starting queued Tavro.MediaExportTask task\u2026"), 3);
    EXPECT_EQ(count(lines, "[DEBUG] Completed Tavro.MediaExportTask task"), 3);
    // The lines name the class, not the instance: every task logged the same two.
    EXPECT_EQ(lines.size(), 6u);
}

TEST_F(MediaTaskQueue, TaskEndedWhileWaitingRunsNothingAndLogsNothing)
{
    auto blocker = ManualMediaTask::make(queueing(), "Test.Blocker");
    auto waiting = ManualMediaTask::make(queueing(), "Test.Waiting");
    auto after = ManualMediaTask::make(queueing(), "Test.After");
    blocker->start();
    waiting->start();
    after->start();
    ASSERT_TRUE(support::waitUntil([&] { return blocker->blockRuns == 1; }));
    waiting->cancel();
    blocker->finish();
    ASSERT_TRUE(support::waitUntil([&] { return after->blockRuns == 1; }));
    EXPECT_EQ(waiting->blockRuns, 0);
    after->finish();

    queue->waitUntilAllOperationsAreFinished();
    for (const auto& line : messages())
        EXPECT_EQ(line.find("Test.Waiting"), std::string::npos) << line;
}

TEST_F(MediaTaskQueue, ReleasedTasksRunNothingAndFreeTheirSlots)
{
    auto blocker = ManualMediaTask::make(queueing(), "Test.Blocker");
    auto released = ManualMediaTask::make(queueing(), "Test.Released");
    auto after = ManualMediaTask::make(queueing(), "Test.After");
    blocker->start();
    released->start();
    after->start();
    ASSERT_TRUE(support::waitUntil([&] { return blocker->blockRuns == 1; }));
    released.reset();
    // Released while running: its slot is given up at once, not after the quarter of an
    // hour of the time limit; the bound only guards against a hang.
    blocker.reset();
    ASSERT_TRUE(support::waitUntil([&] { return after->blockRuns == 1; }, 2min));
    after->finish();
    queue->waitUntilAllOperationsAreFinished();
    for (const auto& line : messages())
        EXPECT_EQ(line.find("Test.Released"), std::string::npos) << line;
}

TEST_F(MediaTaskQueue, TaskPastTheTimeLimitGivesUpItsSlotAndKeepsRunning)
{
    timeLimit = 1;
    auto stuck = ManualMediaTask::make(queueing(), "Tavro.MediaExportTask");
    auto next = ManualMediaTask::make(queueing(), "Test.Next");
    stuck->start();
    next->start();
    // The stuck task never ends unless told, so the next one can only have started
    // because the limit gave its slot up; the bound only guards against a hang.
    ASSERT_TRUE(support::waitUntil([&] { return next->blockRuns == 1; }, 2min));
    EXPECT_GE(next->blockStarted - stuck->blockStarted, 1s);
    EXPECT_EQ(stuck->state(), State::running);
    EXPECT_EQ(count(messages(), "[WARN] Timed out Tavro.MediaExportTask task in 1 s: Continuing to prevent accidental lock outs"), 1);

    // A late end signals a semaphore that nobody waits on any more, and nothing else.
    stuck->finish();
    EXPECT_EQ(stuck->state(), State::finished);
    next->finish();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(count(messages(), "[DEBUG] Completed Tavro.MediaExportTask task"), 0);
    EXPECT_EQ(count(messages(), "[DEBUG] Completed Test.Next task"), 1);
}

TEST_F(MediaTaskQueue, OneProcessorRunsTasksStrictlyInTurn)
{
    std::vector<std::shared_ptr<ManualMediaTask>> tasks;
    for (int index = 0; index < 5; ++index) {
        tasks.push_back(ManualMediaTask::make(queueing()));
        if (index > 0)
            tasks.back()->previous = tasks[index - 1];
        tasks.back()->start();
    }
    for (auto& task : tasks) {
        ASSERT_TRUE(support::waitUntil([&] { return task->blockRuns == 1; }));
        if (task->previous) {
            EXPECT_EQ(task->previousStateAtStart, State::finished);
        }
        task->finish();
    }
}

TEST_F(MediaTaskCleanup, RemovesWhatExistsAndSilentlySkipsTheRest)
{
    support::TemporaryDirectory folder;
    const std::filesystem::path file = folder.file("palette.png");
    const std::filesystem::path tree = folder.file("GIF");
    const std::filesystem::path outside = folder.file("kept.mov");
    const std::filesystem::path link = folder.file("link.mov");
    std::filesystem::create_directories(tree / "a" / "b");
    std::ofstream(file) << "png";
    std::ofstream(tree / "a" / "b" / "frame") << "frame";
    std::ofstream(outside) << "movie";
    std::filesystem::create_symlink(outside, link);

    auto task = ManualMediaTask::make(queueing());
    EXPECT_NO_THROW(task->cleanup({}));
    // Nobody, root included, can remove a file of /proc.
    EXPECT_NO_THROW(task->cleanup({folder.file("missing"), "/proc/self/status", file, tree, link}));

    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(tree));
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
    EXPECT_TRUE(std::filesystem::exists(outside)) << "a link goes, not what it points at";
    EXPECT_TRUE(std::filesystem::exists("/proc/self/status"));
    EXPECT_TRUE(messages().empty());
}

}}
