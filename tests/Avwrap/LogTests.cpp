#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/Log.hpp"

#include "Fixtures.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace avwrap {
namespace { namespace TAVRO_TEST_FILE {

using test::countOccurrences;
using test::StandardOutputCapture;

// Everything queued on the log so far has been printed once this returns. Tests
// drain before they capture too, so lines an earlier test queued stay out.
void drain(const std::shared_ptr<Log>& log)
{
    log->queue()->sync([] { });
}

// Puts FFmpeg's level back as the test found it, for the tests that follow.
class KeptLevel {
public:
    ~KeptLevel() { Log::defaultInstance()->setLevel(m_level); }

private:
    Log::Level m_level = Log::defaultInstance()->level();
};

TEST(Log, LevelNumbersAreFFmpegs)
{
    using Level = Log::Level;
    const std::pair<Level, int> rows[] = {
        { Level::quiet, AV_LOG_QUIET }, { Level::panic, AV_LOG_PANIC }, { Level::fatal, AV_LOG_FATAL },
        { Level::error, AV_LOG_ERROR }, { Level::warning, AV_LOG_WARNING }, { Level::info, AV_LOG_INFO },
        { Level::verbose, AV_LOG_VERBOSE }, { Level::debug, AV_LOG_DEBUG }, { Level::trace, AV_LOG_TRACE },
    };
    for (const auto& [level, native] : rows) {
        EXPECT_EQ(Log::native(level), native);
        EXPECT_EQ(Log::levelFromNative(native), level);
    }
    EXPECT_EQ(Log::levelFromNative(20), std::nullopt);
    EXPECT_EQ(Log::levelFromNative(64), std::nullopt);
    EXPECT_EQ(Log::levelFromNative(-16), std::nullopt);
    EXPECT_TRUE(Log::Level::quiet < Log::Level::trace);
}

TEST(Log, LevelIsFFmpegsOwnSetting)
{
    KeptLevel kept;
    auto log = Log::defaultInstance();
    av_log_set_level(AV_LOG_INFO);
    EXPECT_EQ(log->level(), Log::Level::info);
    log->setLevel(Log::Level::trace);
    EXPECT_EQ(log->level(), Log::Level::trace);
    EXPECT_EQ(av_log_get_level(), 56);
    log->setLevel(Log::Level::info);
}

TEST(Log, BridgePrintsErrorsOnceAndDropsWarningsAtLevelError)
{
    KeptLevel kept;
    auto log = Log::defaultInstance();
    log->setLevel(Log::Level::error);
    drain(log);
    StandardOutputCapture capture;
    av_log(nullptr, AV_LOG_WARNING, "a warning %d\n", 1);
    av_log(nullptr, AV_LOG_ERROR, "an error %d\n", 2);
    // An unknown level never passes.
    av_log(nullptr, 17, "odd level\n");
    drain(log);
    auto printed = capture.finish();
    EXPECT_EQ(printed, "an error 2\n");
    EXPECT_EQ(countOccurrences(printed, "a warning"), 0u);
}

TEST(Log, BridgeKeepsFFmpegsContextPrefixOnEveryPiece)
{
    auto log = Log::defaultInstance();
    AVFormatContext* context = avformat_alloc_context();
    drain(log);
    StandardOutputCapture capture;
    av_log(context, AV_LOG_ERROR, "first piece ");
    av_log(context, AV_LOG_ERROR, "second piece\n");
    drain(log);
    auto printed = capture.finish();
    avformat_free_context(context);
    // A format context without a format names itself "NULL".
    EXPECT_EQ(countOccurrences(printed, "[NULL @ 0x"), 2u) << printed;
    EXPECT_NE(printed.find("first piece "), std::string::npos);
    EXPECT_NE(printed.find("second piece\n"), std::string::npos);
}

TEST(Log, BridgeCutsLongLines)
{
    auto log = Log::defaultInstance();
    std::string longText(2000, 'x');
    drain(log);
    StandardOutputCapture capture;
    av_log(nullptr, AV_LOG_ERROR, "%s", longText.c_str());
    drain(log);
    EXPECT_EQ(capture.finish(), std::string(1023, 'x'));
}

TEST(Log, ASinkTakesEveryLineWithItsLevelAndNothingIsPrinted)
{
    KeptLevel kept;
    auto log = Log::defaultInstance();
    log->setLevel(Log::Level::warning);
    std::vector<std::pair<Log::Level, std::string>> received;
    Log::setSink([&](Log::Level level, std::string_view line) { received.emplace_back(level, std::string(line)); });
    drain(log);
    StandardOutputCapture capture;
    av_log(nullptr, AV_LOG_INFO, "below the level\n");
    av_log(nullptr, AV_LOG_WARNING, "a warning %d\n", 1);
    av_log(nullptr, AV_LOG_ERROR, "an error ");
    av_log(nullptr, AV_LOG_ERROR, "in two pieces\n");
    // A bare line break is no line.
    av_log(nullptr, AV_LOG_FATAL, "\n");
    log->log(Log::Level::error, "our own line");
    drain(log);
    Log::setSink(nullptr);
    EXPECT_EQ(capture.finish(), "");
    const std::vector<std::pair<Log::Level, std::string>> expected {
        { Log::Level::warning, "a warning 1" },
        { Log::Level::error, "an error " },
        { Log::Level::error, "in two pieces" },
        { Log::Level::error, "our own line" },
    };
    ASSERT_EQ(received.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(received[index].first, expected[index].first) << index;
        EXPECT_EQ(received[index].second, expected[index].second) << index;
    }
    log->setLevel(Log::Level::info);
}

TEST(Log, OwnLinesFollowTheLevel)
{
    KeptLevel kept;
    auto log = Log::defaultInstance();
    struct Row {
        Log::Level current;
        bool printed;
    };
    const Row rows[] = {
        { Log::Level::error, false }, { Log::Level::info, false }, { Log::Level::verbose, true },
        { Log::Level::debug, true }, { Log::Level::trace, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Log::native(row.current));
        log->setLevel(row.current);
        EXPECT_EQ(log->wants(Log::Level::verbose), row.printed);
        EXPECT_EQ(Log::isEnabled(Log::Level::verbose), row.printed);
        drain(log);
        StandardOutputCapture capture;
        log->log(Log::Level::verbose, "🤖 a `ready` line");
        drain(log);
        EXPECT_EQ(capture.finish(), row.printed ? "🤖 a `ready` line\n" : "");
    }
    log->setLevel(Log::Level::quiet);
    EXPECT_TRUE(log->wants(Log::Level::quiet));
    EXPECT_FALSE(log->wants(Log::Level::panic));
    EXPECT_FALSE(Log::isEnabled(Log::Level::panic));
    log->setLevel(Log::Level::info);
}

TEST(Log, LinesFromManyThreadsArriveWholeAndInOrderPerThread)
{
    KeptLevel kept;
    auto log = Log::defaultInstance();
    log->setLevel(Log::Level::info);
    drain(log);
    StandardOutputCapture capture;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([thread] {
            for (int line = 0; line < 50; ++line)
                av_log(nullptr, AV_LOG_INFO, "thread %d line %02d\n", thread, line);
        });
    }
    for (auto& thread : threads)
        thread.join();
    drain(log);
    auto printed = capture.finish();
    for (int thread = 0; thread < 4; ++thread) {
        std::size_t position = 0;
        for (int line = 0; line < 50; ++line) {
            char expected[32];
            std::snprintf(expected, sizeof expected, "thread %d line %02d\n", thread, line);
            auto found = printed.find(expected, position);
            ASSERT_NE(found, std::string::npos) << expected;
            position = found;
        }
    }
    EXPECT_EQ(countOccurrences(printed, "\n"), 200u);
}

TEST(Log, ReplacedDefaultReceivesLaterLines)
{
    auto original = Log::defaultInstance();
    auto replacement = Log::make();
    Log::setDefaultInstance(replacement);
    EXPECT_EQ(Log::defaultInstance(), replacement);
    drain(original);
    StandardOutputCapture capture;
    av_log(nullptr, AV_LOG_ERROR, "to the replacement\n");
    drain(replacement);
    EXPECT_EQ(capture.finish(), "to the replacement\n");
    Log::setDefaultInstance(original);
}

}}
}
