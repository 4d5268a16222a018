#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using foundation::NotificationCenter;

// Records the session calls around the base's work.
class RecordingApplication : public Application {
public:
    std::vector<std::string> events;
    std::vector<ModalSession> sessions;

    ModalSession beginModalSession(const std::shared_ptr<Window>& window) override
    {
        events.push_back("begin");
        auto session = Application::beginModalSession(window);
        sessions.push_back(session);
        return session;
    }
    void endModalSession(const ModalSession& session) override
    {
        Application::endModalSession(session);
        events.push_back("end");
        sessions.push_back(session);
    }
};

class ApplicationSubclassTest : public support::WidgetTest {
protected:
    void TearDown() override { Application::setShared(nullptr); }
};

TEST_F(ApplicationSubclassTest, ASubclassInstanceIsSharedWhileItLives)
{
    auto& plain = Application::shared();
    auto window = Window::make(QRect(10, 10, 100, 50), styleMask::titled);
    {
        RecordingApplication subclass;
        EXPECT_EQ(&Application::shared(), &subclass);
        // Windows are the process's, whichever instance answers.
        EXPECT_EQ(subclass.windows(), plain.windows());
        Application::setShared(nullptr);
        EXPECT_EQ(&Application::shared(), &plain);
        Application::setShared(&subclass);
        EXPECT_EQ(&Application::shared(), &subclass);
    }
    EXPECT_EQ(&Application::shared(), &plain);
}

TEST_F(ApplicationSubclassTest, TheActivationPolicyIsRecordedAndEachChangeAnnounced)
{
    RecordingApplication application;
    EXPECT_EQ(application.activationPolicy(), ActivationPolicy::regular);
    std::vector<ActivationPolicy> changes;
    auto& center = NotificationCenter::defaultCenter();
    auto token = center.addObserver(Application::activationPolicyDidChangeNotification, {}, nullptr, [&](const foundation::Notification& notification) {
        changes.push_back(std::any_cast<ActivationPolicy>(notification.userInfo.at("policy")));
    });
    EXPECT_TRUE(application.setActivationPolicy(ActivationPolicy::accessory));
    EXPECT_TRUE(application.setActivationPolicy(ActivationPolicy::accessory));
    EXPECT_TRUE(application.setActivationPolicy(ActivationPolicy::prohibited));
    EXPECT_TRUE(application.setActivationPolicy(ActivationPolicy::regular));
    EXPECT_EQ(application.activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(changes, (std::vector<ActivationPolicy> { ActivationPolicy::accessory, ActivationPolicy::prohibited, ActivationPolicy::regular }));
    EXPECT_EQ(static_cast<int>(ActivationPolicy::prohibited), 2);
    center.removeObserver(token);
}

TEST_F(ApplicationSubclassTest, EveryModalRunBeginsAndEndsThroughTheOverrides)
{
    RecordingApplication application;
    auto window = Window::make(QRect(10, 10, 200, 100), styleMask::titled);
    foundation::MainQueue::async([&] {
        application.events.push_back("running");
        EXPECT_EQ(application.modalWindow(), window);
        application.stopModal(3);
    });
    EXPECT_EQ(Application::shared().runModal(window), 3);
    EXPECT_EQ(application.events, (std::vector<std::string> { "begin", "running", "end" }));
    ASSERT_EQ(application.sessions.size(), 2u);
    EXPECT_EQ(application.sessions[0], application.sessions[1]);
    EXPECT_EQ(application.sessions[0].window.lock(), window);
    EXPECT_EQ(application.modalWindow(), nullptr);
    EXPECT_EQ(window->windowModality(), Qt::NonModal);

    // Panels that run modally through the shared application go the same way.
    application.events.clear();
    foundation::MainQueue::async([&] { application.abortModal(); });
    EXPECT_EQ(application.runModal(window), modalResponse::abort);
    EXPECT_EQ(application.events, (std::vector<std::string> { "begin", "end" }));
    EXPECT_NE(application.sessions[2], application.sessions[0]);
}

TEST_F(ApplicationSubclassTest, AStopBeforeTheLoopStartsEndsTheRunAtOnce)
{
    auto window = Window::make(QRect(10, 10, 200, 100), styleMask::titled);
    // A window closed while it is ordered in leaves its run stopped before the loop.
    class ClosingApplication : public Application {
    public:
        ModalSession beginModalSession(const std::shared_ptr<Window>& window) override
        {
            auto session = Application::beginModalSession(window);
            stopModal(9);
            return session;
        }
    } application;
    EXPECT_EQ(application.runModal(window), 9);
    EXPECT_EQ(application.modalWindow(), nullptr);
}

TEST_F(ApplicationSubclassTest, AWindowPostsAnUpdateAfterEachShowAndHide)
{
    auto window = Window::make(QRect(10, 10, 200, 100), styleMask::titled);
    int updates = 0;
    auto& center = NotificationCenter::defaultCenter();
    auto token = center.addObserver("NSWindowDidUpdateNotification", window, nullptr, [&](const foundation::Notification&) { ++updates; });
    window->orderFront(nullptr);
    EXPECT_EQ(updates, 1);
    window->orderOut(nullptr);
    EXPECT_EQ(updates, 2);
    window->makeKeyAndOrderFront(nullptr);
    EXPECT_EQ(updates, 3);
    window->close();
    EXPECT_EQ(updates, 4);
    center.removeObserver(token);
}

}}
}
