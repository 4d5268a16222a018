#include "DiagnosticsTestSupport.hpp"

#include "Platform/UI/Application.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/View.Contact.hpp"
#include "Shared/Defaults.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"
#include "Tavro/Intel/Intel.Intercom.hpp"
#include "Tavro/UI/View/View.Contact.Model.hpp"
#include "Support/FakeMailProgram.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace tavro {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Intercom : public test::DiagnosticsTest {
protected:
    void SetUp() override
    {
        support::WidgetApplication::application();
        DiagnosticsTest::SetUp();
        registerStoryboards();
        writeLog("a line\n");
    }

    std::vector<std::string> received() const { return mail.received(); }
    fs::path exported(const char* name) const { return shared::AppURL::temporary() / "Diagnostic Data" / name; }

    support::FakeMailProgram mail;
};

TEST_F(Intercom, AComposedMailCarriesAFreshExport)
{
    std::optional<tavro::Intercom::Result> result;
    tavro::Intercom::defaultInstance()->compose(std::nullopt, std::nullopt, [&](const tavro::Intercom::Result& made) { result = made; });
    EXPECT_FALSE(result) << "the export is made off the main thread first";
    ASSERT_TRUE(support::pumpUntil([&] { return result.has_value(); }, 60s));
    EXPECT_FALSE(*result);
    EXPECT_EQ(received(), (std::vector<std::string> { "--utf8", "--subject", "Tavro support", "--body", "\n", "--attach",
                              exported("App Settings.txt").string(), "--attach", exported("App Logs.txt").string(), "--attach",
                              exported("System Info.txt").string(), "Team Tavro <" + shared::supportAddress() + ">" }));
    for (const auto& line : logLines())
        EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << line;
}

TEST_F(Intercom, GivenAttachmentsAreSentInOrderWithoutAnExport)
{
    tavro::Intercom::defaultInstance()->compose("Hi", std::vector<fs::path> {});
    auto empty = received();
    EXPECT_EQ(empty, (std::vector<std::string> { "--utf8", "--subject", "Tavro support", "--body", "Hi", "Team Tavro <" + shared::supportAddress() + ">" }));
    EXPECT_FALSE(fs::exists(exported("App Logs.txt")));
    tavro::Intercom::defaultInstance()->compose("Hi", std::vector<fs::path> { "/a b/one.txt", "/two.txt" });
    auto two = received();
    ASSERT_EQ(two.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(two.begin() + 5, two.begin() + 9), (std::vector<std::string> { "--attach", "/a b/one.txt", "--attach", "/two.txt" }));
}

TEST_F(Intercom, FailuresAreLoggedByTheirCaseName)
{
    std::optional<tavro::Intercom::Result> result;
    tavro::Intercom::defaultInstance()->compose(std::string("a\0b", 3), std::vector<fs::path> {}, [&](const tavro::Intercom::Result& made) { result = made; });
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->kind(), tavro::Intercom::Error::Kind::cannotPerform);

    mail.hide();
    result.reset();
    tavro::Intercom::defaultInstance()->compose("Hi", std::vector<fs::path> {}, [&](const tavro::Intercom::Result& made) { result = made; });
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->kind(), tavro::Intercom::Error::Kind::cannotCreateSharingService);
    tavro::Intercom::defaultInstance()->compose("Hi", std::vector<fs::path> {});
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("[ERROR] Couldn't compose a contact email with app settings and logs attachments: cannotPerform\n")) << lines[0];
    EXPECT_TRUE(lines[2].ends_with("[ERROR] Couldn't compose a contact email with app settings and logs attachments: cannotCreateSharingService\n")) << lines[2];
}

TEST_F(Intercom, EachContactExportsAndShowsTheOneContactWindowLater)
{
    tavro::Intercom::defaultInstance()->contact();
    tavro::Intercom::defaultInstance()->contact(tavro::Intercom::Reason::support);
    auto contactWindows = [] {
        std::vector<std::shared_ptr<platform::ui::WindowController>> found;
        for (const auto& window : platform::ui::Application::shared().windows()) {
            if (auto controller = std::dynamic_pointer_cast<ContactWindowController>(window->windowController()))
                found.push_back(controller);
        }
        return found;
    };
    EXPECT_TRUE(contactWindows().empty()) << "both wait for the main queue";
    auto const model = [&]() -> std::shared_ptr<ContactViewModelProtocol> {
        auto shown = contactWindows();
        if (shown.empty())
            return nullptr;
        return std::any_cast<std::shared_ptr<ContactViewModelProtocol>>(shown[0]->contentRepresentedObject());
    };
    auto const progress = [&]() -> QProgressBar* {
        auto shown = contactWindows();
        auto page = shown.empty() ? nullptr : std::dynamic_pointer_cast<ContactViewController>(shown[0]->contentViewController());
        return page ? page->progressIndicator.get() : nullptr;
    };
    // The window comes first, its progress indicator on while the files are made.
    ASSERT_TRUE(support::pumpUntil([&] { return model() != nullptr; }, 60s));
    if (model()->isPreparing()) {
        ASSERT_NE(progress(), nullptr);
        EXPECT_TRUE(progress()->isVisible());
    }
    ASSERT_TRUE(support::pumpUntil([&] { return model() && !model()->isPreparing() && !model()->attachments().empty(); }, 60s));
    // The export queue is serial: once a later export answers, both contacts' exports
    // have ended and handed their files to the window, and none still reads the
    // fixture's folders while the test tears them down.
    bool drained = false;
    Diagnostics::defaultInstance()->exportData([&](std::vector<fs::path>) { drained = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return drained; }, 60s));
    support::EventLoop::processPending();
    auto shown = contactWindows();
    ASSERT_EQ(shown.size(), 1u) << "the second request reuses the open window";
    EXPECT_EQ(model()->attachments(), (std::vector<fs::path> { exported("App Settings.txt"), exported("App Logs.txt"), exported("System Info.txt") }));
    EXPECT_TRUE(shown[0]->window()->isVisible());
    ASSERT_NE(progress(), nullptr);
    EXPECT_FALSE(progress()->isVisible());
    shown[0]->close();
}

}}
}
