#include "Vistrel/Vistrel.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;

// A sink that writes errors only, as a logger set to the error level does.
class ErrorsOnly final : public Logger {
public:
    void logInfo(const LogMessage&) override { }
    void logEvent(const LogMessage&) override { }
    void logError(const LogMessage& message) override { lines.push_back(message()); }
    std::vector<std::string> lines;
};

TEST(Log, MessagesAreBuiltOnlyWhenWritten)
{
    Vistrel::setLogger(nullptr);
    int built = 0;
    auto message = [&] {
        ++built;
        return std::string("50% done");
    };
    logDebug(message);
    logInfo(message);
    logEvent(message);
    EXPECT_EQ(built, 0);

    testing::internal::CaptureStderr();
    logError(message);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "50% done\n");
    EXPECT_EQ(built, 1);

    auto sink = std::make_shared<ErrorsOnly>();
    Vistrel::setLogger(sink);
    // A logger that keeps no debug lines never builds them.
    logDebug(message);
    logInfo(message);
    logError(message);
    Vistrel::setLogger(nullptr);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(sink->lines, std::vector<std::string> {"50% done"});
}

}}
