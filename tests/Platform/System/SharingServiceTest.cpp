#include "Platform/System/SharingService.hpp"

#include "Support/EventLoop.hpp"
#include "Support/FakeMailProgram.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SharingService : public support::EventLoopTest {
protected:
    support::FakeMailProgram mail;
};

TEST_F(SharingService, AMessageGoesToTheMailProgramAsOneArgumentPerValue)
{
    auto service = platform::system::SharingService::composeEmail();
    service->recipients = { "Team Tavro <help@tavro.example>" };
    service->subject = "Tavro support";
    EXPECT_TRUE(service->canPerform("Hi; $(rm -rf ~) `x`"));
    ASSERT_TRUE(service->perform("Hi; $(rm -rf ~) `x`", { "/tmp/App Settings.txt", "/tmp/App Logs.txt" }));
    EXPECT_EQ(mail.received(), (std::vector<std::string> { "--utf8", "--subject", "Tavro support", "--body", "Hi; $(rm -rf ~) `x`", "--attach",
                              "/tmp/App Settings.txt", "--attach", "/tmp/App Logs.txt", "Team Tavro <help@tavro.example>" }));
}

TEST_F(SharingService, AMessageWithANulCannotBeCarried)
{
    auto service = platform::system::SharingService::composeEmail();
    std::string message("before\0after", 12);
    EXPECT_FALSE(service->canPerform(message));
    EXPECT_FALSE(service->perform(message, {}));
}

TEST_F(SharingService, WithoutTheMailProgramThereIsNoService)
{
    mail.hide();
    try {
        platform::system::SharingService::composeEmail();
        ADD_FAILURE() << "a service without xdg-email";
    } catch (const platform::system::SharingService::Error& error) {
        EXPECT_EQ(error.description(), "cannotCreateSharingService");
    }
}

}}
