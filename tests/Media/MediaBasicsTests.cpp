#include "Fakes.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Info.hpp"
#include "Media/Media.hpp"
#include "Media/MediaMain.hpp"
#include "Media/Queue.hpp"

#include "Avwrap/Log.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/Semaphore.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/ThreadPool.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace mediatest;

TEST(MediaLog, WithoutLoggerOnlyErrorsAreBuiltAndReachTheSystemLogUnformatted)
{
    media::Media::setLogger(nullptr);
    int built = 0;
    auto message = [&](std::string text) {
        return media::LogMessage([&built, text] {
            ++built;
            return text;
        });
    };
    testing::internal::CaptureStderr();
    media::logDebug(message("debug"));
    media::logInfo(message("info"));
    media::logWarning(message("warning"));
    EXPECT_EQ(built, 0);
    media::logError(message("100% done %s %n"));
    auto written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(built, 1);
    EXPECT_NE(written.find("100% done %s %n"), std::string::npos) << written;
    EXPECT_EQ(written.find("debug"), std::string::npos);
}

TEST(MediaLog, WithLoggerEachLevelGoesToItsOperationAndTheLoggerBuildsTheMessage)
{
    LoggerScope scope;
    int built = 0;
    auto message = [&](std::string text) {
        return media::LogMessage([&built, text] {
            ++built;
            return text;
        });
    };
    media::logDebug(message("d"));
    media::logInfo(message("i"));
    media::logWarning(message("w"));
    media::logError(message("e"));
    auto lines = scope.logger->lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].level, "debug");
    EXPECT_EQ(lines[1].level, "info");
    EXPECT_EQ(lines[2].level, "warning");
    EXPECT_EQ(lines[3].level, "error");
    EXPECT_EQ(lines[3].text, "e");
    // Built once each, by the logger, not by the module.
    EXPECT_EQ(built, 4);
}

TEST(MediaLog, LoggerThatNeverBuildsTheMessageCostsNoBuild)
{
    struct Silent final : media::Logger {
        void logDebug(const media::LogMessage&) override { }
        void logInfo(const media::LogMessage&) override { }
        void logEvent(const media::LogMessage&) override { }
        void logWarning(const media::LogMessage&) override { }
        void logError(const media::LogMessage&) override { }
    };
    media::Media::setLogger(std::make_shared<Silent>());
    int built = 0;
    media::logError([&] {
        ++built;
        return std::string("x");
    });
    media::Media::setLogger(nullptr);
    EXPECT_EQ(built, 0);
}

TEST(MediaQueue, AdaptersRunBlocksOnTheirQueues)
{
    using namespace platform::foundation;
    std::vector<std::shared_ptr<media::Queue>> queues {
        media::Queue::of(SerialQueue::make("Media.Test")),
        media::Queue::of(ThreadPool::make(2)),
        media::Queue::of(OperationQueue::make()),
    };
    for (const auto& queue : queues) {
        auto done = Semaphore::make();
        auto caller = std::this_thread::get_id();
        std::atomic<bool> elsewhere { false };
        queue->async([&] {
            elsewhere = std::this_thread::get_id() != caller;
            done->signal();
        });
        ASSERT_TRUE(done->wait(std::chrono::seconds(10)));
        EXPECT_TRUE(elsewhere);
    }
}

TEST(MediaQueue, SerialQueueAdapterKeepsOrder)
{
    auto queue = media::Queue::of(platform::foundation::SerialQueue::make("Media.Order"));
    std::mutex mutex;
    std::vector<int> order;
    auto done = platform::foundation::Semaphore::make();
    for (int index = 0; index < 50; ++index)
        queue->async([&, index] {
            {
                std::lock_guard guard(mutex);
                order.push_back(index);
            }
            if (index == 49)
                done->signal();
        });
    ASSERT_TRUE(done->wait(std::chrono::seconds(10)));
    std::lock_guard guard(mutex);
    for (int index = 0; index < 50; ++index)
        EXPECT_EQ(order[index], index);
}

TEST(MediaMain, MainSetsFFmpegLogLevelToWarnings)
{
    auto log = avwrap::Log::defaultInstance();
    auto before = log->level();
    media::MediaMain::main();
    EXPECT_EQ(log->level(), avwrap::Log::Level::warning);
    log->setLevel(before);
}

TEST(MediaInfo, HoldsItsBaseStrongly)
{
    auto base = std::make_shared<int>(7);
    std::weak_ptr<int> weak = base;
    media::Info<int> info(base);
    base.reset();
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(*info.base(), 7);
}

TEST(MediaErrorText, DescribesSystemErrorsStandardExceptionsAndNone)
{
    EXPECT_EQ(media::describeError(nullptr), "nil");
    EXPECT_EQ(media::describeError(std::make_exception_ptr(std::runtime_error("broken"))), "broken");
    auto readerError = media::Reader::Error::badState(media::Reader::State::ready, media::Reader::State::reading);
    EXPECT_EQ(media::describeError(std::make_exception_ptr(readerError)), "badState(newState: ready, oldState: reading)");
}
