#include "Vistrel/Recording/SessionFixtures.hpp"

#include "Tavro/UI/View/View.UnsupportedFileType.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"

#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Shared/MainBundle.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using tavro::UnsupportedFileTypeViewController;
using tavro::UnsupportedFileTypeWindowController;

// The window from the "main" storyboard with a bundle of the test's own, the opener and
// the termination recorded; the session fixture gives a session manager to drive.
class UnsupportedFileType : public vistrel::test::SelectorSessionTest {
protected:
    void SetUp() override
    {
        support::WidgetApplication::application();
        SelectorSessionTest::SetUp();
        tavro::registerStoryboards();
        bundle(std::optional<std::string>("2.6.1"));
        platform::ui::Workspace::shared().setOpener([this](const QUrl& url) {
            opened.push_back(url);
            return opens;
        });
        platform::ui::Application::shared().setTerminateHook([this] { ++terminations; });
    }

    void TearDown() override
    {
        platform::ui::Workspace::shared().setOpener({});
        platform::ui::Application::shared().setTerminateHook({});
        shared::setMainBundle(nullptr);
        for (const auto& window : platform::ui::Application::shared().windows())
            window->close();
        support::pumpUntil([] { return false; }, std::chrono::milliseconds(20));
        SelectorSessionTest::TearDown();
    }

    static void bundle(std::optional<std::string> shortVersion)
    {
        platform::foundation::PropertyList::Dictionary info;
        info.set("CFBundleIdentifier", "com.tavro.studio");
        if (shortVersion)
            info.set("CFBundleShortVersionString", *shortVersion);
        shared::setMainBundle(petrin::Bundle::make(std::optional(info)));
    }

    // The shown window's content, quitting waiting on `manager` and `center`.
    std::shared_ptr<UnsupportedFileTypeViewController> content(std::shared_ptr<vistrel::ScreenRecordingSessionManager> manager,
        std::shared_ptr<tavro::MediaCenter> center)
    {
        auto controller = tavro::construct<UnsupportedFileTypeWindowController>();
        controller->showWindow(nullptr);
        auto shown = std::dynamic_pointer_cast<UnsupportedFileTypeViewController>(controller->window()->contentViewController());
        shown->setSessionManager(std::move(manager));
        shown->setMediaCenter(std::move(center));
        return shown;
    }

    bool opens = true;
    std::vector<QUrl> opened;
    int terminations = 0;
};

TEST_F(UnsupportedFileType, TwoRequestsShowOneWindowWithATransparentTitleBar)
{
    auto first = tavro::construct<UnsupportedFileTypeWindowController>();
    first->showWindow(nullptr);
    auto second = tavro::construct<UnsupportedFileTypeWindowController>();
    second->showWindow(nullptr);
    EXPECT_EQ(first, second);
    int windows = 0;
    for (const auto& window : platform::ui::Application::shared().windows())
        windows += std::dynamic_pointer_cast<UnsupportedFileTypeWindowController>(window->windowController()) != nullptr;
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(first->window()->titlebarAppearsTransparent());
    ASSERT_TRUE(support::pumpUntil([&] { return first->window()->isVisible(); }, std::chrono::seconds(60)));
    support::writeScreenshot(*first->window(), "window");
}

TEST_F(UnsupportedFileType, TheSiteCarriesTheBuildThenTheVersion)
{
    EXPECT_EQ(UnsupportedFileTypeViewController::siteURL().toEncoded(), "https://tavro.example?build=Direct%20Download&version=2.6.1");
    bundle(std::nullopt);
    EXPECT_EQ(UnsupportedFileTypeViewController::siteURL().toEncoded(), "https://tavro.example?build=Direct%20Download&version");
}

TEST_F(UnsupportedFileType, TheButtonOpensTheSiteAndQuitsAlsoWhenNoBrowserOpened)
{
    opens = false;
    auto shown = content(vistrel::ScreenRecordingSessionManager::make(), tavro::MediaCenter::make());
    EXPECT_TRUE(shown->tryToPerform("openWebsite:", nullptr));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], UnsupportedFileTypeViewController::siteURL());
    EXPECT_EQ(terminations, 1);
}

TEST_F(UnsupportedFileType, WhileARecordingRunsTheSiteOpensWithoutQuitting)
{
    auto manager = vistrel::ScreenRecordingSessionManager::make();
    session = vistrel::ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt, scheduler);
    manager->add(session);
    session->setRecordingCountdown(1);
    session->select();
    selector->select(petrin::Rect::make(100, 100, 400, 300), vistrel::Screen::screens()[0]);
    session->record();
    scheduler->advance(1);
    ASSERT_TRUE(manager->hasRecordingSession());
    content(manager, tavro::MediaCenter::make())->openWebsite(nullptr);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(terminations, 0);

}

}}
