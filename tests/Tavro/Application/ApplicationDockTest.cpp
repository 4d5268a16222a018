#include "ApplicationTestSupport.hpp"

#include "Persist/Document/Document.hpp"
#include "Platform/Foundation/DocumentBase.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Reactive/TestScheduler.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/FreshProcess.hpp"
#include "Support/WidgetApplication.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace tavro {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::foundation::NotificationCenter;
using platform::ui::ActivationPolicy;
using platform::ui::Window;
namespace styleMask = platform::ui::styleMask;

class ApplicationDock : public support::WidgetTest {
protected:
    void SetUp() override
    {
        application->setActivationPolicy(ActivationPolicy::accessory);
        token = NotificationCenter::defaultCenter().addObserver(platform::ui::Application::activationPolicyDidChangeNotification, {}, nullptr,
            [this](const platform::foundation::Notification& notification) {
                changes.push_back(std::any_cast<ActivationPolicy>(notification.userInfo.at("policy")));
            });
        application->observeWindowVisibility(scheduler);
        scheduler->advance();
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(token);
        // A throttle's pending step holds the scheduler that holds it: let it run out.
        scheduler->run();
    }

    std::shared_ptr<Window> titled(int x = 20) { return Window::make(QRect(x, 20, 200, 100), styleMask::titled | styleMask::miniaturizable); }

    std::shared_ptr<test::CountingApplication> application = test::CountingApplication::make();
    std::shared_ptr<platform::reactive::TestScheduler> scheduler = platform::reactive::TestScheduler::make();
    std::vector<ActivationPolicy> changes;
    NotificationCenter::Token token;
};

TEST_F(ApplicationDock, WindowsOpeningTogetherChangeThePolicyOnceAndClosingAllEndsIt)
{
    EXPECT_EQ(application->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(application->activations, 0);
    std::vector<std::shared_ptr<Window>> windows { titled(20), titled(60), titled(100) };
    for (auto& window : windows) {
        window->orderFront(nullptr);
        scheduler->advance(20ms);
    }
    scheduler->advance(200ms);
    EXPECT_EQ(application->activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(changes, std::vector<ActivationPolicy> { ActivationPolicy::regular });
    EXPECT_EQ(application->activations, 1);

    for (auto& window : windows)
        window->close();
    scheduler->advance(100ms);
    EXPECT_EQ(application->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(changes, (std::vector<ActivationPolicy> { ActivationPolicy::regular, ActivationPolicy::accessory }));
    EXPECT_EQ(application->activations, 1);
}

TEST_F(ApplicationDock, AMiniaturisedWindowKeepsThePolicyAndABorderlessOneNeverCounts)
{
    auto borderless = Window::make(QRect(10, 10, 100, 100), styleMask::borderless);
    borderless->orderFront(nullptr);
    scheduler->advance(200ms);
    EXPECT_EQ(application->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_TRUE(changes.empty());

    auto window = titled();
    window->orderFront(nullptr);
    scheduler->advance(200ms);
    ASSERT_EQ(application->activationPolicy(), ActivationPolicy::regular);
    window->miniaturize(nullptr);
    support::EventLoop::pumpUntil([&] { return window->isMiniaturized(); }, 60s);
    ASSERT_TRUE(window->isMiniaturized());
    scheduler->advance(200ms);
    EXPECT_EQ(application->activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(changes, std::vector<ActivationPolicy> { ActivationPolicy::regular });
}

TEST_F(ApplicationDock, SynchronisingAnAlreadyRightPolicyActivatesNothing)
{
    application->synchronizeActivationPolicy();
    application->synchronizeActivationPolicy();
    EXPECT_EQ(application->activations, 0);
    auto window = titled();
    window->orderFront(nullptr);
    scheduler->advance(200ms);
    EXPECT_EQ(application->activations, 1);
    application->synchronizeActivationPolicy();
    EXPECT_EQ(application->activations, 1);
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(ApplicationDock, EachWindowIsKnownFromItsFirstUpdateUntilItIsDestroyed)
{
    auto observer = application->windowObserver();
    ASSERT_TRUE(observer);
    int values = 0;
    auto subscription = observer->didChange().observeValues([&](const platform::reactive::Unit&) { ++values; });
    auto window = titled();
    EXPECT_EQ(observer->knownWindowCount(), 0u);
    window->orderFront(nullptr);
    EXPECT_EQ(observer->knownWindowCount(), 1u);
    // One value at first sight; the show itself was seen as the first state.
    EXPECT_EQ(values, 1);
    window->orderFront(nullptr);
    EXPECT_EQ(values, 1) << "no repeat of an unchanged visibility";
    window->orderOut(nullptr);
    EXPECT_EQ(values, 2);
    window.reset();
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return observer->knownWindowCount() == 0; }, 60s));
    subscription->dispose();
}

// The first document controller a process makes becomes the shared one: the check runs
// in a fresh process, where the application's is the first.
TEST_F(ApplicationDock, TheApplicationsDocumentControllerIsTheSharedOneAndMakesOurDocuments)
{
    support::inFreshProcess([&] {
        auto controller = application->documentController();
        ASSERT_TRUE(controller);
        EXPECT_EQ(application->statusBarController(), nullptr);
        EXPECT_NE(application->windowObserver(), nullptr) << "made by observeWindowVisibility in this fixture";
        EXPECT_EQ(platform::foundation::DocumentController::shared(), controller);
    });
}

TEST_F(ApplicationDock, ModalSessionsAreAnnouncedAroundTheRunAndActivateFirst)
{
    auto& center = NotificationCenter::defaultCenter();
    std::vector<std::string> events;
    auto window = titled();
    std::optional<platform::ui::ModalSession> begun;
    auto willBegin = center.addObserver(Application::willBeginModalSessionNotification, {}, nullptr, [&](const platform::foundation::Notification& notification) {
        EXPECT_EQ(std::any_cast<std::shared_ptr<Window>>(notification.userInfo.at("window")), window);
        EXPECT_EQ(application->modalWindow(), nullptr) << "posted before the session begins";
        events.push_back("will-begin after " + std::to_string(application->activations) + " activation");
    });
    auto didEnd = center.addObserver(Application::didEndModalSessionNotification, {}, nullptr, [&](const platform::foundation::Notification& notification) {
        auto session = std::any_cast<platform::ui::ModalSession>(notification.userInfo.at("session"));
        EXPECT_EQ(session.window.lock(), window);
        EXPECT_EQ(application->modalWindow(), nullptr) << "posted after the session ended";
        events.push_back("did-end");
    });
    platform::foundation::MainQueue::async([&] {
        events.push_back("running");
        application->stopModal(5);
    });
    EXPECT_EQ(application->runModal(window), 5);
    EXPECT_EQ(events, (std::vector<std::string> { "will-begin after 1 activation", "running", "did-end" }));
    center.removeObserver(willBegin);
    center.removeObserver(didEnd);
}

}}
}
