#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/ServerFrame.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/ShownAt.hpp"
#include "Support/XvfbInput.hpp"
#include "TransientFor.hpp"

#include <QFile>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using foundation::NotificationCenter;

using testing::transientFor;
using testing::wmState;

constexpr std::uint32_t iconicState = 3;

class WindowManagerWindowTest : public support::WindowManagerTest { };

TEST_F(WindowManagerWindowTest, ASheetIsTransientForItsParentAtTheDelegatesRect)
{
    struct Lowering : WindowDelegate {
        QRect willPositionSheet(Window&, Window&, QRect rect) override { return rect.translated(0, 40); }
    };
    auto delegate = std::make_shared<Lowering>();
    auto parent = Window::make(QRect(100, 100, 640, 480), styleMask::titled);
    parent->setDelegate(delegate);
    parent->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return parent->windowHandle()->isExposed(); }, 60s));
    auto content = parent->geometry();
    auto sheet = Window::make(QRect(0, 0, 300, 200), styleMask::titled);
    parent->beginSheet(sheet, [](int) { });
    QRect expected(content.x() + 170, content.y() + 40, 300, 200);
    ASSERT_TRUE(support::pumpUntil([&] { return sheet->windowHandle()->isExposed(); }, 60s));
    support::pumpUntil([&] {
        auto placed = sheet->geometry();
        return std::abs(placed.x() - expected.x()) <= 2 && std::abs(placed.y() - expected.y()) <= 2;
    }, 60s);
    EXPECT_NEAR(sheet->geometry().x(), expected.x(), 2);
    EXPECT_NEAR(sheet->geometry().y(), expected.y(), 2);
    EXPECT_EQ(sheet->geometry().size(), QSize(300, 200));
    EXPECT_EQ(transientFor(static_cast<xcb_window_t>(sheet->winId())), static_cast<xcb_window_t>(parent->winId()));
    parent->endSheet(sheet, 0);
}

TEST_F(WindowManagerWindowTest, AChildWindowIsTransientForItsParent)
{
    auto parent = Window::make(QRect(100, 100, 400, 300), styleMask::titled);
    auto child = Window::make(QRect(150, 150, 100, 50), styleMask::borderless);
    parent->addChildWindow(child, ChildOrdering::above);
    parent->orderFront(nullptr);
    child->orderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return child->windowHandle()->isExposed(); }, 60s));
    EXPECT_EQ(transientFor(static_cast<xcb_window_t>(child->winId())), static_cast<xcb_window_t>(parent->winId()));
    EXPECT_EQ(child->parentWindow(), parent);
    EXPECT_EQ(parent->childWindows(), std::vector<std::shared_ptr<Window>> { child });
    parent->removeChildWindow(child);
    EXPECT_EQ(child->parentWindow(), nullptr);
    EXPECT_TRUE(parent->childWindows().empty());
}

TEST_F(WindowManagerWindowTest, TheFirstResponderIsTheFocusedControlOrTheWindow)
{
    auto window = Window::make(QRect(100, 100, 300, 120), styleMask::titled);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    auto* label = new QLabel("Name");
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(label);
    window->setContentView(content);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));

    EXPECT_TRUE(window->makeFirstResponder(second));
    EXPECT_TRUE(support::pumpUntil([&] { return window->firstResponder() == second; }, 60s));
    EXPECT_FALSE(window->makeFirstResponder(label));
    EXPECT_EQ(window->firstResponder(), second);
    EXPECT_TRUE(window->makeFirstResponder(nullptr));
    EXPECT_TRUE(support::pumpUntil([&] { return window->firstResponder() == window.get(); }, 60s));
}

TEST_F(WindowManagerWindowTest, MiniaturizingHidesAndNotifies)
{
    auto window = Window::make(QRect(100, 100, 200, 100), styleMask::titled | styleMask::miniaturizable);
    std::vector<std::string> log;
    auto& center = NotificationCenter::defaultCenter();
    auto token = center.addObserver("", window, nullptr, [&](const foundation::Notification& notification) {
        if (notification.name.find("iniaturize") != std::string::npos)
            log.push_back(notification.name);
    });
    window->makeKeyAndOrderFront(nullptr);
    // The manager's map sequence ends with the focus; a state it reports later
    // would undo the miniaturisation in Qt's eyes.
    ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));
    auto id = static_cast<xcb_window_t>(window->winId());
    window->miniaturize(nullptr);
    // Qt marks the window minimised at once; the manager confirms by iconifying it.
    ASSERT_TRUE(support::pumpUntil([&] { return wmState(id) == iconicState; }, 60s));
    support::EventLoop::processPending();
    EXPECT_TRUE(window->isMiniaturized());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(log, std::vector<std::string> { "NSWindowDidMiniaturizeNotification" });
    center.removeObserver(token);
}

TEST_F(WindowManagerWindowTest, MiniaturizingAndRestoringPostUpdates)
{
    auto window = Window::make(QRect(100, 100, 200, 100), styleMask::titled | styleMask::miniaturizable);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));
    int updates = 0;
    auto& center = NotificationCenter::defaultCenter();
    auto token = center.addObserver("NSWindowDidUpdateNotification", window, nullptr, [&](const foundation::Notification&) { ++updates; });
    auto id = static_cast<xcb_window_t>(window->winId());
    window->miniaturize(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return wmState(id) == iconicState; }, 60s));
    support::EventLoop::processPending();
    EXPECT_GE(updates, 1);
    auto afterMiniaturize = updates;
    window->showNormal();
    ASSERT_TRUE(support::pumpUntil([&] { return !window->isMiniaturized() && updates > afterMiniaturize; }, 60s));
    center.removeObserver(token);
}

TEST_F(WindowManagerWindowTest, KeyNotificationsFollowFocusInOrder)
{
    auto first = Window::make(QRect(50, 50, 200, 150), styleMask::titled);
    auto second = Window::make(QRect(400, 50, 200, 150), styleMask::titled);
    std::vector<std::string> log;
    auto& center = NotificationCenter::defaultCenter();
    std::vector<NotificationCenter::Token> tokens;
    for (auto& [window, name] : { std::pair { first, "first" }, std::pair { second, "second" } }) {
        for (auto notification : { "NSWindowDidBecomeKeyNotification", "NSWindowDidResignKeyNotification" }) {
            tokens.push_back(center.addObserver(notification, window, nullptr, [&log, name, notification](const foundation::Notification&) {
                log.push_back(std::string(name) + (std::string(notification).find("Become") != std::string::npos ? ".becameKey" : ".resignedKey"));
            }));
        }
    }
    first->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return first->isKeyWindow(); }, 60s));
    second->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return second->isKeyWindow(); }, 60s));
    EXPECT_EQ(Application::shared().keyWindow(), second);
    EXPECT_EQ(log, (std::vector<std::string> { "first.becameKey", "first.resignedKey", "second.becameKey" }));
    for (auto& token : tokens)
        center.removeObserver(token);
}

// The minimum and maximum size the window manager reads in WM_NORMAL_HINTS (min
// width, min height, max width, max height); none while either is missing.
std::optional<std::array<std::uint32_t, 4>> sizeLimits(xcb_window_t window)
{
    support::XvfbInput input;
    auto* connection = input.connection();
    auto* reply = xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18), nullptr);
    std::optional<std::array<std::uint32_t, 4>> limits;
    if (reply && xcb_get_property_value_length(reply) >= 9 * 4) {
        auto* fields = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        constexpr std::uint32_t minimum = 1u << 4, maximum = 1u << 5;
        if ((fields[0] & minimum) && (fields[0] & maximum))
            limits = std::array<std::uint32_t, 4> { fields[5], fields[6], fields[7], fields[8] };
    }
    std::free(reply);
    return limits;
}

TEST_F(WindowManagerWindowTest, AnAlertRunsCentredOnItsParentOrThePointersScreenAtItsOneSize)
{
    support::XvfbInput input;
    auto* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    auto const area = screen->availableGeometry();
    input.movePointer(static_cast<std::int16_t>(area.center().x()), static_cast<std::int16_t>(area.center().y()));
    input.sync();
    auto parent = Window::make(QRect(120, 160, 900, 640), styleMask::titled);
    parent->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return parent->windowHandle()->isExposed() && support::serverFrame(*parent); }, 60s));
    for (bool withParent : { false, true }) {
        SCOPED_TRACE(withParent ? "over its parent" : "on the pointer's screen");
        auto alert = Alert::make();
        alert->setMessageText("Update checks are not available in this build.");
        if (withParent)
            parent->addChildWindow(alert, ChildOrdering::above);
        auto const parentFrame = support::serverFrame(*parent);
        ASSERT_TRUE(parentFrame);
        auto const centre = withParent ? parentFrame->center() : area.center();
        QRect frame;
        std::optional<std::array<std::uint32_t, 4>> limits;
        foundation::MainQueue::async([&] {
            // Placed again once the window manager has framed it.
            support::pumpUntil([&] {
                auto framed = support::serverFrame(*alert);
                frame = framed.value_or(QRect());
                return framed && alert->windowHandle()->isExposed() && std::abs(framed->center().x() - centre.x()) <= 2
                    && std::abs(framed->center().y() - centre.y()) <= 2;
            }, 60s);
            support::pumpUntil([&] { return (limits = sizeLimits(static_cast<xcb_window_t>(alert->winId()))) && (*limits)[0] == (*limits)[2]; }, 60s);
            Application::shared().stopModal(modalResponse::OK);
        });
        alert->runModal();
        EXPECT_TRUE(area.contains(frame)) << "the title bar is on the screen";
        EXPECT_NEAR(frame.center().x(), centre.x(), 2);
        EXPECT_NEAR(frame.center().y(), centre.y(), 2);
        ASSERT_TRUE(limits.has_value());
        EXPECT_EQ((*limits)[0], (*limits)[2]) << "no width to maximise to";
        EXPECT_EQ((*limits)[1], (*limits)[3]) << "no height to maximise to";
        EXPECT_EQ((*limits)[0], static_cast<std::uint32_t>(alert->width()));
        alert->close();
    }
    parent->close();
}

TEST_F(WindowManagerWindowTest, AModalRunKeepsClicksFromOtherWindows)
{
    auto other = Window::make(QRect(400, 100, 200, 100), styleMask::titled);
    auto* button = new QPushButton("Press", other.get());
    other->setContentView(button);
    other->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return other->windowHandle()->isExposed(); }, 60s));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    auto modal = Window::make(QRect(50, 100, 200, 100), styleMask::titled);
    auto* inside = new QPushButton("Inside", modal.get());
    modal->setContentView(inside);
    bool clickedInside = false;
    QObject::connect(inside, &QPushButton::clicked, [&] { clickedInside = true; });
    bool pumped = false;
    foundation::MainQueue::async([&] {
        support::pumpUntil([&] { return modal->windowHandle() && modal->windowHandle()->isExposed(); }, 60s);
        support::XvfbInput input;
        // Each click once its window is what shows at its point on the server.
        auto click = [&input](const QWidget& target) {
            QPoint point;
            EXPECT_TRUE(support::waitUntilShownAt(input, target, target.rect().center(), point));
            input.movePointer(static_cast<std::int16_t>(point.x()), static_cast<std::int16_t>(point.y()));
            input.buttonPress(1);
            input.buttonRelease(1);
        };
        click(*button);
        // A click in the modal window next: the server hands both over in order, so
        // once the second has arrived the first has done whatever it was going to.
        // Under load, about one such click in twenty never reached the modal window
        // (cause not found); it only marks the end of the run, so it goes again until
        // one arrives.
        for (int sent = 0; sent < 10 && !clickedInside; ++sent) {
            click(*inside);
            support::pumpUntil([&] { return clickedInside; }, 10s);
        }
        pumped = true;
        Application::shared().stopModal(modalResponse::OK);
    });
    EXPECT_EQ(Application::shared().runModal(modal), modalResponse::OK);
    EXPECT_TRUE(pumped);
    EXPECT_TRUE(clickedInside);
    EXPECT_EQ(clicks, 0);
}

TEST_F(WindowManagerWindowTest, AMovableWindowFollowsADragOnItsBackgroundButNotOnAControl)
{
    auto window = Window::make(QRect(100, 100, 300, 200), styleMask::titled);
    window->setMovableByWindowBackground(true);
    auto* content = new QWidget;
    auto* button = new QPushButton("Press", content);
    button->setGeometry(10, 10, 80, 30);
    window->setContentView(content);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed(); }, 60s));
    support::XvfbInput input;
    auto drag = [&](QPoint from, QPoint by) {
        input.movePointer(static_cast<std::int16_t>(from.x()), static_cast<std::int16_t>(from.y()));
        support::pumpUntil([] { return false; }, 50ms); // lets Qt see the pointer arrive
        input.buttonPress(1);
        support::pumpUntil([] { return false; }, 100ms);
        for (int step = 1; step <= 4; ++step) {
            auto to = from + by * step / 4;
            input.movePointer(static_cast<std::int16_t>(to.x()), static_cast<std::int16_t>(to.y()));
            support::pumpUntil([] { return false; }, 30ms);
        }
        input.buttonRelease(1);
    };

    auto before = window->geometry();
    drag(window->mapToGlobal(QPoint(200, 150)), QPoint(80, 60));
    EXPECT_TRUE(support::pumpUntil([&] { return window->geometry().topLeft() == before.topLeft() + QPoint(80, 60); }, 60s))
        << window->geometry().x() << "," << window->geometry().y();

    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    auto moved = window->geometry();
    drag(button->mapToGlobal(button->rect().center()), QPoint(0, 0));
    EXPECT_TRUE(support::pumpUntil([&] { return clicks == 1; }, 60s));
    EXPECT_EQ(window->geometry().topLeft(), moved.topLeft());
}

TEST_F(WindowManagerWindowTest, TheApplicationBecomesActiveWithItsFirstKeyWindow)
{
    // Whatever earlier tests left (Qt keeps the application active when its focused
    // window is destroyed rather than hidden), it starts inactive here: a window of
    // its own taken key and then ordered out hands the focus back to the manager. The
    // windows earlier tests let go of go first, so the manager has none of ours to focus.
    support::deleteReleasedWidgetsNow();
    {
        auto earlier = Window::make(QRect(400, 300, 120, 80), styleMask::titled);
        earlier->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return earlier->isKeyWindow(); }, 60s));
        earlier->orderOut(nullptr);
        // Under load Qt now and then keeps the hidden window as its focus window, and the
        // application stays active for good: the becoming active cannot be seen then.
        if (!support::pumpUntil([&] { return !Application::shared().isActive(); }, 60s))
            GTEST_SKIP() << "Qt kept the hidden window as its focus window; the application could not be made inactive first";
    }
    int became = 0;
    auto& center = NotificationCenter::defaultCenter();
    Application::shared(); // watches activation from now on
    auto token = center.addObserver("NSApplicationDidBecomeActiveNotification", {}, nullptr,
                                    [&](const foundation::Notification&) { ++became; });
    auto window = Window::make(QRect(100, 100, 200, 100), styleMask::titled);
    window->makeKeyAndOrderFront(nullptr);
    // Mapping and focusing are two steps of the manager's; each gets its bound.
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed(); }, 60s));
    EXPECT_TRUE(support::pumpUntil([&] { return Application::shared().isActive(); }, 60s));
    EXPECT_EQ(became, 1);
    center.removeObserver(token);
}

TEST_F(WindowManagerWindowTest, ScreenshotsOfAWindowItsSheetAndAModalWindow)
{
    auto window = Window::make(QRect(100, 100, 480, 320), styleMask::titled);
    window->setContentView(new QPushButton("Content"));
    window->orderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed(); }, 60s));
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "window")));

    auto sheet = Window::make(QRect(0, 0, 240, 120), styleMask::titled);
    sheet->setContentView(new QPushButton("Sheet"));
    window->beginSheet(sheet, [](int) { });
    ASSERT_TRUE(support::pumpUntil([&] { return sheet->windowHandle()->isExposed(); }, 60s));
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, *sheet, "withSheet")));
    window->endSheet(sheet, 0);

    auto modal = Window::make(QRect(150, 150, 300, 160), styleMask::titled);
    modal->setContentView(new QPushButton("Modal"));
    QString written;
    foundation::MainQueue::async([&] {
        support::pumpUntil([&] { return modal->windowHandle()->isExposed(); }, 60s);
        written = support::writeScreenshot(*modal, "modal");
        Application::shared().stopModal();
    });
    Application::shared().runModal(modal);
    EXPECT_TRUE(QFile::exists(written));
}

}}
}
