#include "Internal/Preferences.hpp"
#include "Platform/Display/EventMonitor.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/System/LoginItems.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.Demo.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.hpp"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <chrono>
#include <cstring>
#include <filesystem>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A private X server and window manager, the application's scenes and pictures, and
// user defaults and an autostart folder of the test's own.
class WelcomeDisplayTest : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        previousStore = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(
            platform::foundation::UserDefaults::make(folders.file("defaults.plist"))));
        platform::system::LoginItems::setShared(platform::system::LoginItems::make(fs::path(folders.path()) / "autostart", "/usr/bin/tavro"));
        registerResources();
        registerStoryboards();
    }

    void TearDown() override
    {
        for (const auto& window : platform::ui::Application::shared().windows())
            window->close();
        support::EventLoop::processPending();
        platform::system::LoginItems::setShared(nullptr);
        if (previousStore)
            internal::Preferences::setShared(previousStore);
    }

    static bool exposed(platform::ui::Window& window)
    {
        return support::pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 60s);
    }

    support::TemporaryDirectory folders;

private:
    std::shared_ptr<internal::Preferences> previousStore;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// A window that never takes the keyboard, so that the desktop's pointer moves reach
// the global monitors while it is on screen.
class InactiveWindow : public platform::ui::Window {
public:
    bool canBecomeKey() const override { return false; }

protected:
    friend class platform::ui::Window;
    InactiveWindow() { setAttribute(Qt::WA_ShowWithoutActivating); }
};

class WelcomeDemoViewOnScreen : public WelcomeDisplayTest { };

TEST_F(WelcomeDemoViewOnScreen, AThousandPointerMovesElsewhereOnTheDesktopRepaintAtMostOncePerInterval)
{
    auto window = platform::ui::Window::make<InactiveWindow>(QRect(40, 60, 300, 460), platform::ui::styleMask::titled);
    auto* demo = new WelcomeLibraryPopoverDemoView;
    window->setContentView(demo);
    demo->awakeFromNib();
    PaintCounter firstPaints(demo);
    window->orderFront(nullptr);
    ASSERT_TRUE(exposed(*window));
    ASSERT_TRUE(support::pumpUntil([] { return QGuiApplication::focusWindow() == nullptr; }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] { return firstPaints.count >= 1; }, 60s)) << "the new window's first paint";
    support::EventLoop::processPending();
    PaintCounter paints(demo);

    // The view spaces its repaints by the monotonic clock; the same clock spans the
    // moves here, so that a loaded machine, which stretches the span, allows as many
    // more repaints as it stretches it.
    support::XvfbInput input;
    auto readBefore = platform::display::EventMonitor::globalEventsRead();
    QElapsedTimer span;
    span.start();
    for (int move = 0; move < 1000; ++move) {
        xcb_test_fake_input(input.connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, input.root(),
            static_cast<std::int16_t>(500 + move % 400), static_cast<std::int16_t>(300 + move % 7), 0);
    }
    input.sync();
    ASSERT_TRUE(support::pumpUntil([&] { return platform::display::EventMonitor::globalEventsRead() >= readBefore + 900; }, 60s));
    EXPECT_TRUE(support::pumpUntil([&] { return paints.count >= 1; }, 60s)) << "the moves reach the view";
    // One repaint per whole interval of the span (counted a millisecond short: the view
    // reads its clock in whole milliseconds), one at its start (the first request after
    // a quiet interval repaints at once) and one more the window may add.
    auto const intervals = span.elapsed() / (WelcomeLibraryPopoverDemoView::repaintInterval - 1);
    EXPECT_LE(paints.count, intervals + 2) << "over " << span.elapsed() << " ms";
}

class WelcomeWindowOnScreen : public WelcomeDisplayTest { };

TEST_F(WelcomeWindowOnScreen, TheWindowManagersCloseRecordsTheWelcome)
{
    auto controller = construct<WelcomeWindowController>();
    controller->showWindow(nullptr);
    auto window = controller->window();
    ASSERT_TRUE(exposed(*window));
    EXPECT_FALSE(Preferences::ui().didWelcome->get());

    // What the title bar's close button makes the window manager send.
    support::XvfbInput input;
    auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(input.connection(), xcb_intern_atom(input.connection(), 0, std::strlen(name), name), nullptr);
        xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(input.connection(), 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    input.sync();

    ASSERT_TRUE(support::pumpUntil([&] { return !window->isVisible(); }, 60s));
    EXPECT_TRUE(Preferences::ui().didWelcome->get());
}

}}
}
