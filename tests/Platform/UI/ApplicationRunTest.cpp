#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>

#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

// A program's application: records the delegate calls and, once launched, raises
// the signal the test names.
class SignalledApplication : public Application, public ApplicationDelegate {
public:
    static inline int signal = 0;
    static inline std::vector<std::string> events;
    static inline std::vector<QUrl> opened;
    // What the program is busy with when the signal arrives.
    static inline std::function<void()> whileRunning;

    static std::shared_ptr<SignalledApplication> make()
    {
        std::shared_ptr<SignalledApplication> application(new SignalledApplication());
        application->setDelegate(std::weak_ptr<ApplicationDelegate>(application));
        return application;
    }

    void applicationWillFinishLaunching() override { events.push_back("willFinish"); }
    void applicationDidFinishLaunching() override
    {
        events.push_back("didFinish");
        ::raise(signal);
        if (whileRunning)
            whileRunning();
    }
    void applicationWillTerminate() override { events.push_back("willTerminate"); }
    void applicationOpenURLs(const std::vector<QUrl>& urls) override { opened = urls; }
};

class ApplicationRunTest : public support::WidgetTest {
protected:
    void TearDown() override { Application::setShared(nullptr); }
};

TEST_F(ApplicationRunTest, EachEndingSignalEndsTheRunThroughTerminateWithCodeZero)
{
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SignalledApplication::signal = signal;
        SignalledApplication::events.clear();
        int argc = 1;
        char name[] = "tavro-run-test";
        char* argv[] = { name, nullptr };
        EXPECT_EQ(Application::run<SignalledApplication>(argc, argv), 0) << signal;
        EXPECT_EQ(SignalledApplication::events, (std::vector<std::string> { "willFinish", "didFinish", "willTerminate" })) << signal;
        EXPECT_TRUE(dynamic_cast<SignalledApplication*>(&Application::shared())) << signal;
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
        // The program's handlers go with the run.
        struct sigaction action {};
        ::sigaction(signal, nullptr, &action);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
}

// A window that will not close on a user's request, as the selector's do not.
class StubbornWindow : public Window {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

TEST_F(ApplicationRunTest, AnEndingSignalEndsTheRunWhileAModalRunsOrAWindowWillNotClose)
{
    // A logout must not wait for the user.
    struct Case {
        const char* name;
        std::function<void()> whileRunning;
    };
    std::shared_ptr<Window> window;
    for (const auto& [name, whileRunning] : {
             Case { "a modal window runs",
                 [&] {
                     window = Window::make(QRect(100, 100, 300, 200), styleMask::titled);
                     Application::shared().runModal(window);
                 } },
             Case { "a window refuses to close",
                 [&] {
                     window = Window::make<StubbornWindow>(QRect(100, 100, 300, 200), styleMask::borderless);
                     window->orderFront(nullptr);
                 } },
         }) {
        SCOPED_TRACE(name);
        SignalledApplication::signal = SIGTERM;
        SignalledApplication::events.clear();
        SignalledApplication::whileRunning = whileRunning;
        int argc = 1;
        char program[] = "tavro-run-test";
        char* argv[] = { program, nullptr };
        EXPECT_EQ(Application::run<SignalledApplication>(argc, argv), 0);
        EXPECT_EQ(SignalledApplication::events, (std::vector<std::string> { "willFinish", "didFinish", "willTerminate" }));
        SignalledApplication::whileRunning = nullptr;
        window->orderOut(nullptr);
        window.reset();
        Application::setShared(nullptr);
    }
}

TEST_F(ApplicationRunTest, ArgumentsBecomeURLsAndPathsBecomeFileURLs)
{
    auto urls = Application::urlsOfArguments({ "tavro://integration/cb?code=x&state=y", "https://example.com/a", "movie.mov", "/tmp/a b.gif" });
    ASSERT_EQ(urls.size(), 4u);
    EXPECT_EQ(urls[0].scheme(), "tavro");
    EXPECT_EQ(urls[0].host(), "integration");
    EXPECT_EQ(urls[0].query(), "code=x&state=y");
    EXPECT_EQ(urls[1], QUrl("https://example.com/a"));
    EXPECT_EQ(urls[2], QUrl::fromLocalFile(QDir::current().absoluteFilePath("movie.mov")));
    EXPECT_EQ(urls[3], QUrl::fromLocalFile("/tmp/a b.gif"));
}

}}
}
