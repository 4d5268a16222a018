#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Support/WidgetApplication.hpp"

#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using foundation::NotificationCenter;
using Log = std::vector<std::string>;

struct RecordingDelegate : ApplicationDelegate {
    explicit RecordingDelegate(Log* log) : log(log) { }
    void applicationWillFinishLaunching() override { log->push_back("willFinishLaunching"); }
    void applicationDidFinishLaunching() override { log->push_back("didFinishLaunching"); }
    void applicationWillTerminate() override { log->push_back("willTerminate"); }
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override
    {
        log->push_back(std::string("reopen ") + (hasVisibleWindows ? "visible" : "none"));
        return false;
    }
    void applicationOpenURLs(const std::vector<QUrl>& urls) override
    {
        for (const auto& url : urls)
            log->push_back("open " + url.toString().toStdString());
    }
    Log* log;
};

// An application of the test's own: a terminate is remembered for the
// application's life (a later launch stops after its first stage), so tests of
// the process-wide one would depend on which ran before.
class TestApplication final : public Application { };

class ApplicationTest : public support::WidgetTest {
protected:
    ApplicationTest()
    {
        delegate = std::make_shared<RecordingDelegate>(&log);
        Application::shared().setDelegate(delegate);
        for (auto name : { "NSApplicationWillFinishLaunchingNotification", "NSApplicationDidFinishLaunchingNotification",
                           "NSApplicationWillTerminateNotification" }) {
            tokens.push_back(NotificationCenter::defaultCenter().addObserver(name, {}, nullptr, [this](const foundation::Notification& notification) {
                log.push_back(notification.name);
            }));
        }
    }
    ~ApplicationTest() override
    {
        for (auto& token : tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }

    TestApplication application; // the shared one while it lives
    Log log;
    std::shared_ptr<RecordingDelegate> delegate;
    std::vector<NotificationCenter::Token> tokens;
};

TEST_F(ApplicationTest, LaunchingTellsTheDelegateThenPostsEachStage)
{
    Application::shared().finishLaunching();
    EXPECT_EQ(log, (Log { "willFinishLaunching", "NSApplicationWillFinishLaunchingNotification",
                          "didFinishLaunching", "NSApplicationDidFinishLaunchingNotification" }));
}

TEST_F(ApplicationTest, TerminatingTellsTheDelegatePostsAndQuits)
{
    Application::shared().setTerminateHook([this] { log.push_back("quit"); });
    Application::shared().terminate(nullptr);
    EXPECT_EQ(log, (Log { "willTerminate", "NSApplicationWillTerminateNotification", "quit" }));
}

TEST_F(ApplicationTest, ReopenAndOpenedURLsGoToTheDelegate)
{
    auto window = Window::make(QRect(0, 0, 100, 100), styleMask::titled);
    Application::shared().handleReopen();
    window->orderFront(nullptr);
    Application::shared().handleReopen();
    Application::shared().openURLs({ QUrl("tavro://integration?code=1"), QUrl("https://example.com") });
    EXPECT_EQ(log, (Log { "reopen none", "reopen visible", "open tavro://integration?code=1", "open https://example.com" }));
}

TEST_F(ApplicationTest, TheDelegateIsHeldWeakly)
{
    std::weak_ptr<RecordingDelegate> weak = delegate;
    delegate.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(Application::shared().delegate(), nullptr);
    Application::shared().finishLaunching();
    EXPECT_EQ(log, (Log { "NSApplicationWillFinishLaunchingNotification", "NSApplicationDidFinishLaunchingNotification" }));
}

TEST_F(ApplicationTest, AWindowControllerReadsAndWritesItsContentsRepresentedObject)
{
    auto controller = WindowController::make();
    EXPECT_FALSE(controller->contentRepresentedObject().has_value());
    controller->setContentRepresentedObject(std::make_shared<int>(3)); // no content yet: nowhere to go
    EXPECT_EQ(controller->document(), nullptr);
    auto content = ViewController::make();
    controller->setContentViewController(content);
    controller->setContentRepresentedObject(std::make_shared<int>(5));
    ASSERT_NE(content->representedObjectAs<int>(), nullptr);
    EXPECT_EQ(*content->representedObjectAs<int>(), 5);
    EXPECT_EQ(*std::any_cast<std::shared_ptr<int>>(controller->contentRepresentedObject()), 5);
}

}}
}
