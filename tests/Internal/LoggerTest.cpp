#include "Internal/Log/Logger.hpp"

#include "Support/LogCollector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace internal;

// The length of the line's head matching
//   ^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(DEBUG|INFO|EVENT|WARN|ERROR)\] 
// or 0 when it does not match. (Hand-written: std::regex trips GCC's
// maybe-uninitialized warning in sanitizer builds.)
std::size_t headLength(std::string_view line)
{
    constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd.ddd [";
    if (line.size() < shape.size())
        return 0;
    for (std::size_t index = 0; index < shape.size(); ++index) {
        bool isDigit = line[index] >= '0' && line[index] <= '9';
        if (shape[index] == 'd' ? !isDigit : line[index] != shape[index])
            return 0;
    }
    for (std::string_view level : { "DEBUG", "INFO", "EVENT", "WARN", "ERROR" }) {
        auto rest = line.substr(shape.size());
        if (rest.starts_with(level) && rest.substr(level.size()).starts_with("] "))
            return shape.size() + level.size() + 2;
    }
    return 0;
}

bool isDecimal(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start)); // an unterminated piece: never whole
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(Logger, WritesEachLevelInTheLineFormat)
{
    auto writer = support::LogCollector::make();
    auto logger = Logger::make(true, writer);
    logger->logDebug([] { return std::string("one"); });
    logger->logInfo([] { return std::string("two"); });
    logger->logEvent([] { return std::string("three"); });
    logger->logWarning([] { return std::string("four  with  spaces "); });
    logger->logError("five %s %n");
    auto lines = writer->lines();
    ASSERT_EQ(lines.size(), 5u);
    std::vector<std::string> expected { "[DEBUG] one\n", "[INFO] two\n", "[EVENT] three\n",
                                        "[WARN] four  with  spaces \n", "[ERROR] five %s %n\n" };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        EXPECT_TRUE(headLength(lines[index]) > 0) << lines[index];
        // Time stamp (23 characters), one space, then the level and the message unchanged.
        ASSERT_GT(lines[index].size(), 24u);
        EXPECT_EQ(lines[index][23], ' ');
        EXPECT_EQ(lines[index].substr(24), expected[index]);
    }
}

TEST(Logger, LevelNames)
{
    EXPECT_EQ(levelName(LogLevel::debug), "Debug");
    EXPECT_EQ(levelName(LogLevel::info), "Info");
    EXPECT_EQ(levelName(LogLevel::event), "Event");
    EXPECT_EQ(levelName(LogLevel::warning), "Warn");
    EXPECT_EQ(levelName(LogLevel::error), "Error");
}

TEST(Logger, TimeStampIsLocalGregorianWithAsciiDigitsWhateverTheLocale)
{
    ::setenv("TZ", "Asia/Kolkata", 1);
    ::setenv("LANG", "ar_EG.UTF-8", 1);
    ::setenv("LC_ALL", "th_TH.UTF-8", 1);
    ::tzset();
    auto stamp = [](std::time_t time) {
        std::tm parts {};
        localtime_r(&time, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
        return std::string(text);
    };
    auto writer = support::LogCollector::make();
    auto logger = Logger::make(true, writer);
    // std::time may read a coarse clock that lags the logger's by a tick.
    auto now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    auto before = now();
    logger->logInfo("now");
    auto after = now();
    auto lines = writer->lines();
    ASSERT_EQ(lines.size(), 1u);
    auto seconds = lines[0].substr(0, 19);
    std::set<std::string> expected;
    for (auto time = before; time <= after; ++time)
        expected.insert(stamp(time));
    EXPECT_TRUE(expected.count(seconds)) << lines[0];
    EXPECT_TRUE(headLength(lines[0]) > 0) << lines[0];
}

TEST(Logger, EightThreadsWriteWholeLinesToStandardOutput)
{
    auto logger = Logger::make(true);
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&, thread] {
            for (int index = 0; index < 1000; ++index) {
                logger->log(static_cast<LogLevel>(index % 5), [&] {
                    return "thread " + std::to_string(thread) + " line " + std::to_string(index);
                });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    auto output = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n');
    auto lines = splitLines(output);
    ASSERT_EQ(lines.size(), 8000u);
    std::vector<int> next(8, 0);
    int matching = 0;
    for (const auto& line : lines) {
        // The head, then exactly "thread <t> line <i>".
        auto head = headLength(line);
        if (head == 0)
            continue;
        std::string_view message = std::string_view(line).substr(head);
        if (!message.starts_with("thread ") || message.size() < 14 || message.substr(8, 6) != " line ")
            continue;
        auto threadText = message.substr(7, 1);
        auto indexText = message.substr(14);
        if (!isDecimal(threadText) || !isDecimal(indexText) || threadText[0] > '7')
            continue;
        ++matching;
        int thread = threadText[0] - '0';
        int index = std::stoi(std::string(indexText));
        // Each thread's lines come out in its own order.
        EXPECT_EQ(index, next[thread]);
        next[thread] = index + 1;
    }
    EXPECT_EQ(matching, 8000);
    EXPECT_EQ(next, std::vector<int>(8, 1000));
}

TEST(Logger, DisabledLoggerNeverBuildsItsMessage)
{
    auto writer = support::LogCollector::make();
    auto logger = Logger::make(false, writer);
    EXPECT_FALSE(logger->isEnabled());
    int built = 0;
    auto builder = [&] {
        ++built;
        return std::string("built");
    };
    logger->logDebug(builder);
    logger->logInfo(builder);
    logger->logEvent(builder);
    logger->logWarning(builder);
    logger->logError(builder);
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(writer->lines().empty());

    logger->setEnabled(true);
    logger->logInfo(builder);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(writer->lines().size(), 1u);
}

TEST(Logger, SwitchingWhileOtherThreadsLog)
{
    auto writer = support::LogCollector::make();
    auto logger = Logger::make(true, writer);
    std::atomic<bool> stop = false;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            while (!stop)
                logger->logDebug([] { return std::string("x"); });
        });
    }
    for (int round = 0; round < 200; ++round)
        logger->setEnabled(round % 2 == 0);
    stop = true;
    for (auto& thread : threads)
        thread.join();
    for (const auto& line : writer->lines())
        EXPECT_TRUE(headLength(line) > 0);
}

TEST(Logger, ABuilderThatLogsDoesNotDeadlock)
{
    auto writer = support::LogCollector::make();
    auto logger = Logger::make(true, writer);
    logger->logInfo([&] {
        logger->logWarning([] { return std::string("inner"); });
        return std::string("outer");
    });
    auto lines = writer->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(" [WARN] inner\n"));
    EXPECT_TRUE(lines[1].ends_with(" [INFO] outer\n"));
}

TEST(Logger, DefaultInstanceIsMadeOnceAndReplaceable)
{
    std::vector<std::shared_ptr<Logger>> seen(8);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back([&, thread] { seen[thread] = Logger::defaultInstance(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& logger : seen) {
        EXPECT_NE(logger, nullptr);
        EXPECT_EQ(logger, seen[0]);
    }
    EXPECT_TRUE(seen[0]->isEnabled());

    auto replacement = Logger::make(false);
    Logger::setDefaultInstance(replacement);
    EXPECT_EQ(Logger::defaultInstance(), replacement);
    Logger::setDefaultInstance(seen[0]);
    EXPECT_EQ(Logger::defaultInstance(), seen[0]);
}

TEST(Logger, DefaultInstanceReadWhileReplaced)
{
    auto const previous = Logger::defaultInstance();
    auto first = Logger::make(false);
    auto second = Logger::make(false);
    Logger::setDefaultInstance(first);
    std::atomic<bool> stop = false;
    std::atomic<int> unexpected = 0;
    std::thread reader([&] {
        while (!stop) {
            auto logger = Logger::defaultInstance();
            if (logger != first && logger != second)
                ++unexpected;
            logger->logInfo("dropped");
        }
    });
    for (int round = 0; round < 2000; ++round)
        Logger::setDefaultInstance(round % 2 ? first : second);
    stop = true;
    reader.join();
    EXPECT_EQ(unexpected, 0);
    Logger::setDefaultInstance(previous);
}

}}
