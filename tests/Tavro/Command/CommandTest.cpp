#include "Tavro/Command/Command.hpp"

#include "Platform/Foundation/GlobalQueue.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts its runs and notes where and when the last one ran.
class CountingCommand final : public tavro::Command {
public:
    void execute() override
    {
        std::lock_guard guard(mutex);
        ++runs;
        ranAt = Clock::now();
        onMainThread = platform::foundation::MainQueue::isMainThread();
        onQueue = queue && queue->isCurrent();
    }

    std::mutex mutex;
    int runs = 0;
    std::optional<Clock::time_point> ranAt;
    bool onMainThread = false;
    bool onQueue = false;
    std::shared_ptr<platform::foundation::SerialQueue> queue;
};

class Command : public support::WidgetTest { };

TEST_F(Command, WithoutAQueueItRunsOnTheMainThreadAfterTheCallerReturns)
{
    auto command = std::make_shared<CountingCommand>();
    command->async();
    EXPECT_EQ(command->runs, 0) << "never inside the caller";
    ASSERT_TRUE(support::pumpUntil([&] { return command->runs == 1; }, 60s));
    EXPECT_TRUE(command->onMainThread);
}

TEST_F(Command, EachCallIsOneExecution)
{
    auto command = std::make_shared<CountingCommand>();
    command->async();
    command->async();
    ASSERT_TRUE(support::pumpUntil([&] { return command->runs == 2; }, 60s));
    support::EventLoop::processPending();
    EXPECT_EQ(command->runs, 2);
}

TEST_F(Command, OnAQueueAfterADelayItRunsOnceThereThoughTheCallerLetItGo)
{
    auto queue = platform::foundation::globalQueue(platform::foundation::QualityOfService::utility);
    auto command = std::make_shared<CountingCommand>();
    command->queue = queue;
    const auto calledAt = Clock::now();
    command->async(queue, 0.3);
    auto watched = std::exchange(command, nullptr);
    // Only the posted block holds it now; read through a second hold taken here.
    EXPECT_TRUE(support::pumpUntil([&] {
        std::lock_guard guard(watched->mutex);
        return watched->runs == 1;
    }, 60s));
    std::lock_guard guard(watched->mutex);
    EXPECT_TRUE(watched->onQueue);
    EXPECT_FALSE(watched->onMainThread);
    ASSERT_TRUE(watched->ranAt);
    const double delay = std::chrono::duration<double>(*watched->ranAt - calledAt).count();
    EXPECT_GE(delay, 0.3 - 0.001);
    EXPECT_LT(delay, 0.3 + 0.1 + 0.4) << "a loaded machine may add to the wait, never take from it";
}

TEST_F(Command, TheBlockAloneKeepsTheCommandUntilItRan)
{
    std::weak_ptr<CountingCommand> weak;
    {
        auto command = std::make_shared<CountingCommand>();
        weak = command;
        command->async(nullptr, 0.05);
    }
    EXPECT_FALSE(weak.expired()) << "held by the posted block";
    ASSERT_TRUE(support::pumpUntil([&] { return weak.expired(); }, 60s)) << "released once it ran";
}

TEST(GlobalQueue, OneLabelledQueuePerClassMadeOnce)
{
    using platform::foundation::QualityOfService;
    using platform::foundation::globalQueue;
    EXPECT_EQ(globalQueue(QualityOfService::utility), globalQueue(QualityOfService::utility));
    EXPECT_NE(globalQueue(QualityOfService::utility), globalQueue(QualityOfService::background));
    EXPECT_EQ(globalQueue(QualityOfService::background)->label(), "tavro.global.background");
    EXPECT_EQ(globalQueue()->label(), "tavro.global.default");
}

// Utility and background work yields to the rest of the program.
TEST(GlobalQueue, UtilityAndBackgroundThreadsRunAtALowerPriority)
{
    using platform::foundation::QualityOfService;
    auto niceness = [](QualityOfService quality) {
        // Read on the queue's own thread (`sync` would run it on this one).
        std::promise<int> value;
        platform::foundation::globalQueue(quality)->async([&] { value.set_value(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)))); });
        return value.get_future().get();
    };
    const int own = getpriority(PRIO_PROCESS, 0);
    EXPECT_EQ(niceness(QualityOfService::userInitiated), own);
    EXPECT_GT(niceness(QualityOfService::utility), own);
    EXPECT_GT(niceness(QualityOfService::background), niceness(QualityOfService::utility));
}

}}
}
