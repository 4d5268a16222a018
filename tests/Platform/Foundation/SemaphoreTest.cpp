#include "Platform/Foundation/Semaphore.hpp"

#include "Platform/Foundation/SystemLog.hpp"

#include "Support/OutputCapture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <thread>

using namespace platform::foundation;
using namespace std::chrono_literals;

TEST(Semaphore, CountsSignalsAndTimesOut)
{
    Semaphore semaphore(1);
    EXPECT_TRUE(semaphore.wait(0ns));
    EXPECT_FALSE(semaphore.wait(5ms));
    EXPECT_FALSE(semaphore.signal());
    EXPECT_FALSE(semaphore.signal());
    semaphore.wait();
    EXPECT_TRUE(semaphore.wait(0ns));
    EXPECT_FALSE(semaphore.wait(0ns));
}

TEST(Semaphore, WakesAWaiterOnAnotherThread)
{
    auto semaphore = Semaphore::make();
    std::thread waiter([&] { semaphore->wait(); });
    semaphore->signal();
    waiter.join();
    EXPECT_FALSE(semaphore->wait(0ns));
}

TEST(SystemLog, WritesTheTextAsOneLineVerbatim)
{
    support::OutputCapture capture;
    systemLog("100% %s %n done");
    systemLog("already ended\n");
    EXPECT_EQ(capture.finish(), "100% %s %n done\nalready ended\n");
}

TEST(SystemLog, AHandlerTakesTheLinesInsteadOfStandardError)
{
    std::vector<std::string> handled;
    setSystemLogHandler([&](std::string_view text, SystemLogLevel level) {
        handled.push_back((level == SystemLogLevel::info ? "info: " : "warning: ") + std::string(text));
    });
    support::OutputCapture capture;
    systemLog("through the handler");
    systemLog("without its line break\n");
    systemLog("a note", SystemLogLevel::info);
    setSystemLogHandler(nullptr);
    systemLog("on stderr again");
    EXPECT_EQ(capture.finish(), "on stderr again\n");
    EXPECT_EQ(handled, (std::vector<std::string> { "warning: through the handler", "warning: without its line break", "info: a note" }));
}
