#include "Tavro/Tavro/Tavro.Log.hpp"

#include "Internal/Log/Logger.hpp"
#include "Media/Media.hpp"
#include "Support/LogCollector.hpp"
#include "Vistrel/Vistrel.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

class LoggerSetUp : public ::testing::Test {
protected:
    void TearDown() override
    {
        media::Media::setLogger(nullptr);
        vistrel::Vistrel::setLogger(nullptr);
    }

    support::DefaultLogScope log;
};

TEST_F(LoggerSetUp, LibraryLinesLandInTheApplicationLogAtTheirLevel)
{
    tavro::Logger::setUp();
    media::logWarning([] { return std::string("media warning"); });
    vistrel::logEvent([] { return std::string("capture event"); });
    media::logDebug([] { return std::string("media debug"); });
    vistrel::logError([] { return std::string("capture error"); });
    auto const lines = log.collector->lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("[WARN] media warning\n"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("[EVENT] capture event\n"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("[DEBUG] media debug\n"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("[ERROR] capture error\n"), std::string::npos) << lines[3];
}

TEST_F(LoggerSetUp, DisabledLoggerNeverBuildsAMessage)
{
    tavro::Logger::setUp();
    internal::Logger::defaultInstance()->setEnabled(false);
    int built = 0;
    auto message = [&] {
        ++built;
        return std::string("unwanted");
    };
    media::logInfo(message);
    media::logWarning(message);
    vistrel::logInfo(message);
    vistrel::logEvent(message);
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(log.collector->lines().empty());
}

TEST_F(LoggerSetUp, SecondSetUpKeepsTheSameLoggerInBothSlots)
{
    tavro::Logger::setUp();
    auto const mediaLogger = media::Media::logger();
    auto const captureLogger = vistrel::Vistrel::logger();
    ASSERT_TRUE(mediaLogger);
    ASSERT_TRUE(captureLogger);
    EXPECT_EQ(dynamic_cast<void*>(mediaLogger.get()), dynamic_cast<void*>(captureLogger.get()));
    tavro::Logger::setUp();
    EXPECT_EQ(media::Media::logger(), mediaLogger);
    EXPECT_EQ(vistrel::Vistrel::logger(), captureLogger);
}

}}
