// Before any Qt header: it names a variable "signals", a Qt keyword macro.
#include "Bindle/Notifications.hpp"

#include "Bindle/KeyValueObserving.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Support/PrivateConfigHome.hpp"
#include "Support/WidgetApplication.hpp"

#include <QCursor>
#include <QLabel>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

class WindowTest : public support::WidgetTest { };

TEST_F(WindowTest, TitledFramesAddTheTitleBarAbove)
{
    QRect content(100, 100, 300, 200);
    EXPECT_EQ(Window::frameRect(content, styleMask::borderless), content);
    EXPECT_EQ(Window::frameRect(content, styleMask::titled | styleMask::closable), QRect(100, 78, 300, 222));
    EXPECT_EQ(Window::frameRect(content, styleMask::titled | styleMask::fullSizeContentView), content);
}

TEST_F(WindowTest, ApplicationListsLiveWindowsOldestFirst)
{
    auto first = Window::make(QRect(0, 0, 100, 100), styleMask::titled);
    auto second = Window::make(QRect(0, 0, 100, 100), styleMask::titled);
    EXPECT_EQ(Application::shared().windows(), (std::vector<std::shared_ptr<Window>> { first, second }));
    first.reset();
    EXPECT_EQ(Application::shared().windows(), (std::vector<std::shared_ptr<Window>> { second }));
}

TEST_F(WindowTest, CloseOrdersOutAndReportsEveryCall)
{
    auto window = Window::make(QRect(0, 0, 100, 100), styleMask::titled | styleMask::closable);
    int willClose = 0, closeCalls = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "NSWindowWillCloseNotification", window, nullptr, [&](const foundation::Notification&) { ++willClose; });
    QObject::connect(window.get(), &Window::closeCalls, [&] { ++closeCalls; });
    window->orderFront(nullptr);
    window->close();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(willClose, 2);
    EXPECT_EQ(closeCalls, 2);
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(WindowTest, PerformCloseAsksTheDelegate)
{
    struct Refusing : WindowDelegate {
        bool windowShouldClose(Window&) override { return false; }
    };
    auto delegate = std::make_shared<Refusing>();
    auto window = Window::make(QRect(0, 0, 100, 100), styleMask::titled | styleMask::closable);
    window->setDelegate(delegate);
    int beeps = 0;
    Application::shared().setBeepHook([&] { ++beeps; });
    window->orderFront(nullptr);
    window->performClose(nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(beeps, 1);
    Application::shared().setBeepHook(nullptr);
}

TEST_F(WindowTest, SheetsArePlacedWhereTheDelegateSays)
{
    struct Placing : WindowDelegate {
        QRect proposed;
        QRect willPositionSheet(Window&, Window&, QRect rect) override
        {
            proposed = rect;
            return rect.translated(0, 10);
        }
    };
    auto delegate = std::make_shared<Placing>();
    auto parent = Window::make(QRect(100, 100, 640, 480), styleMask::titled);
    parent->setDelegate(delegate);
    parent->orderFront(nullptr);
    auto sheet = Window::make(QRect(0, 0, 300, 200), styleMask::titled);
    std::vector<int> codes;
    parent->beginSheet(sheet, [&](int code) { codes.push_back(code); });
    EXPECT_EQ(delegate->proposed, QRect(270, 100, 300, 200));
    EXPECT_EQ(sheet->geometry(), QRect(270, 110, 300, 200));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->windowHandle()->transientParent(), parent->windowHandle());
    parent->endSheet(sheet, 5);
    parent->endSheet(sheet, 6);
    EXPECT_EQ(codes, std::vector<int> { 5 });
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->sheetParent(), nullptr);
}

// Records the sheet notifications of every window, with the window that posted them.
class SheetNotificationsTest : public support::WidgetTest {
protected:
    SheetNotificationsTest()
    {
        for (auto name : { "NSWindowWillBeginSheetNotification", "NSWindowDidEndSheetNotification" }) {
            tokens.push_back(foundation::NotificationCenter::defaultCenter().addObserver(name, {}, nullptr, [this](const foundation::Notification& notification) {
                log.push_back(notification.name);
                objects.push_back(notification.object);
            }));
        }
    }
    ~SheetNotificationsTest() override
    {
        for (auto& token : tokens)
            foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }

    std::vector<std::string> log;
    std::vector<std::shared_ptr<void>> objects;
    std::vector<foundation::NotificationCenter::Token> tokens;
};

TEST_F(SheetNotificationsTest, TheParentPostsWillBeginThenDidEndAfterTheCompletion)
{
    auto parent = Window::make(QRect(100, 100, 640, 480), styleMask::titled);
    parent->orderFront(nullptr);
    auto sheet = Window::make(QRect(0, 0, 300, 200), styleMask::titled);
    parent->beginSheet(sheet, [&](int code) { log.push_back("completion " + std::to_string(code)); });
    EXPECT_EQ(log, (std::vector<std::string> { "NSWindowWillBeginSheetNotification" }));
    parent->endSheet(sheet, 1);
    // A second end of the same sheet and an end of a sheet never begun post nothing.
    parent->endSheet(sheet, 1);
    parent->endSheet(Window::make(QRect(0, 0, 10, 10), styleMask::titled), 1);
    EXPECT_EQ(log, (std::vector<std::string> { "NSWindowWillBeginSheetNotification", "completion 1", "NSWindowDidEndSheetNotification" }));
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].get(), static_cast<void*>(parent.get()));
    EXPECT_EQ(objects[1].get(), static_cast<void*>(parent.get()));
}

TEST_F(SheetNotificationsTest, BeginningASecondSheetEndsTheFirstOneBefore)
{
    auto parent = Window::make(QRect(100, 100, 640, 480), styleMask::titled);
    parent->orderFront(nullptr);
    auto first = Window::make(QRect(0, 0, 300, 200), styleMask::titled);
    auto second = Window::make(QRect(0, 0, 300, 200), styleMask::titled);
    parent->beginSheet(first, [&](int code) { log.push_back("first " + std::to_string(code)); });
    parent->beginSheet(second, [&](int code) { log.push_back("second " + std::to_string(code)); });
    parent->endSheet(second, 0);
    EXPECT_EQ(log, (std::vector<std::string> { "NSWindowWillBeginSheetNotification", "first " + std::to_string(modalResponse::abort),
                       "NSWindowDidEndSheetNotification", "NSWindowWillBeginSheetNotification", "second 0", "NSWindowDidEndSheetNotification" }));
}

TEST_F(WindowTest, MouseLocationIsInWindowCoordinatesFromTheWindowsOwnSource)
{
    auto window = Window::make(QRect(100, 50, 200, 200), styleMask::borderless);
    auto other = Window::make(QRect(10, 20, 200, 200), styleMask::borderless);
    window->setPointerSource([] { return QPoint(130, 90); });
    EXPECT_EQ(window->mouseLocationOutsideOfEventStream(), QPoint(30, 40));
    EXPECT_EQ(other->mouseLocationOutsideOfEventStream(), QCursor::pos() - QPoint(10, 20)) << "another window reads the real pointer";
    window->setPointerSource(nullptr);
    EXPECT_EQ(window->mouseLocationOutsideOfEventStream(), QCursor::pos() - QPoint(100, 50));
}

TEST_F(WindowTest, SharedHandlesAreStableAndExpireWithTheObject)
{
    auto* label = new QLabel;
    auto handle = sharedHandle(label);
    EXPECT_EQ(sharedHandle(label), handle);
    std::weak_ptr<QObject> weak = handle;
    handle.reset();
    EXPECT_FALSE(weak.expired());
    delete label;
    EXPECT_TRUE(weak.expired());
}

TEST_F(WindowTest, NotificationsOnAWindowHandleEndWithTheWindow)
{
    auto window = Window::make(QRect(0, 0, 100, 100), styleMask::titled);
    window->orderFront(nullptr); // a hidden widget defers its resize events
    support::EventLoop::processPending();
    int resized = 0;
    std::weak_ptr<QObject> handle = sharedHandle(window.get());
    auto disposable = bindle::notifications(handle.lock(), "NSWindowDidResizeNotification").observeValues([&](const bindle::Notification&) { ++resized; });
    window->resize(150, 150);
    support::EventLoop::processPending();
    EXPECT_GE(resized, 1);
    auto before = resized;
    window.reset();
    support::EventLoop::processPending();
    EXPECT_TRUE(handle.expired());
    foundation::NotificationCenter::defaultCenter().post("NSWindowDidResizeNotification");
    EXPECT_EQ(resized, before);
}

}}
}

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

TEST_F(WindowTest, OcclusionChangesAreNotifiedOnce)
{
    auto window = Window::make(QRect(0, 0, 100, 100), styleMask::titled);
    int changes = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "NSWindowDidChangeOcclusionStateNotification", window, nullptr, [&](const foundation::Notification&) { ++changes; });
    EXPECT_TRUE(window->isOccluded());
    window->orderFront(nullptr);
    EXPECT_TRUE(support::pumpUntil([&] { return !window->isOccluded() && changes == 1; }, std::chrono::seconds(60)));
    window->orderOut(nullptr);
    support::EventLoop::processPending();
    EXPECT_TRUE(window->isOccluded());
    EXPECT_EQ(changes, 2);
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
}

}}
}

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

TEST_F(WindowTest, KeyValueObservationSeesVisibility)
{
    auto window = Window::make(QRect(0, 0, 100, 100), styleMask::titled);
    bindle::PropertyAccessor<Window, bool> visible([](const Window& observed) { return observed.isVisible(); }, std::string("isVisible"));
    std::vector<bool> seen;
    auto disposable = bindle::signalForKeyPath(window, visible).observeValues([&](bool value) { seen.push_back(value); });
    window->orderFront(nullptr);
    window->orderOut(nullptr);
    EXPECT_EQ(seen, (std::vector<bool> { true, false }));
}

TEST_F(WindowTest, StylesLevelsAndTitlesReachTheWidget)
{
    struct Unfocusable : Window {
        bool canBecomeKey() const override { return false; }
    };
    auto window = Window::make<Unfocusable>(QRect(0, 0, 100, 100), styleMask::borderless);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    window->setLevel(WindowLevel::floating);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    window->setTitle("Library");
    EXPECT_EQ(window->windowTitle(), "Library");
    // The window manager draws the title bar: a hidden title still names the window there.
    window->setTitleVisibility(WindowTitleVisibility::hidden);
    EXPECT_EQ(window->windowTitle(), "Library");
    EXPECT_EQ(window->title(), "Library");
}

}}
}

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

// The standard defaults of this process, in its temporary configuration folder.
bool defaultsInTemporaryFolder()
{
    return support::PrivateConfigHome::contains(foundation::UserDefaults::standard()->file().string());
}

TEST_F(WindowTest, AFrameWithAnAutosaveNameIsKeptInTheDefaults)
{
    ASSERT_TRUE(defaultsInTemporaryFolder());
    auto defaults = foundation::UserDefaults::standard();
    const std::string key = "NSWindow Frame DocumentWindow Holiday";

    // The text holds the frame (the content and the title bar above it), then the screen's.
    auto screen = QGuiApplication::primaryScreen()->geometry();
    auto text = [&](const char* frame) {
        return std::string(frame) + " " + std::to_string(screen.x()) + " " + std::to_string(screen.y()) + " "
            + std::to_string(screen.width()) + " " + std::to_string(screen.height());
    };
    // Resizable: the whole saved frame comes back (a fixed-size window takes only its corner).
    auto first = Window::make(QRect(40, 60, 300, 200), styleMask::titled | styleMask::resizable);
    EXPECT_TRUE(first->setFrameAutosaveName("DocumentWindow Holiday"));
    EXPECT_EQ(defaults->string(key), text("40 38 300 222"));
    first->orderFront(nullptr); // a hidden widget defers its move and resize events
    first->setGeometry(70, 80, 320, 240);
    support::EventLoop::processPending();
    EXPECT_TRUE(support::pumpUntil([&] { return defaults->string(key) == text("70 58 320 262"); }, std::chrono::seconds(60)));

    // While the first lives, the name is its own.
    auto second = Window::make(QRect(0, 0, 100, 100), styleMask::titled | styleMask::resizable);
    EXPECT_FALSE(second->setFrameAutosaveName("DocumentWindow Holiday"));
    EXPECT_EQ(second->geometry(), QRect(0, 0, 100, 100));
    first->close();
    first.reset();
    support::EventLoop::processPending();
    EXPECT_TRUE(second->setFrameAutosaveName("DocumentWindow Holiday"));
    EXPECT_EQ(second->geometry(), QRect(70, 80, 320, 240));
    second.reset();
    support::EventLoop::processPending();

    defaults->set(key, std::string("not a frame"));
    auto third = Window::make(QRect(5, 25, 50, 50), styleMask::titled);
    third->setFrameAutosaveName("DocumentWindow Holiday");
    EXPECT_EQ(third->geometry(), QRect(5, 25, 50, 50));
    EXPECT_EQ(defaults->string(key), text("5 3 50 72"));
    Window::removeFrame("DocumentWindow Holiday");
    EXPECT_EQ(defaults->string(key), std::nullopt);
}

std::vector<std::string>& warnings()
{
    static std::vector<std::string> lines;
    return lines;
}

TEST_F(WindowTest, AStoredFrameWithoutAreaIsIgnoredWithAWarning)
{
    ASSERT_TRUE(defaultsInTemporaryFolder());
    auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg)
            warnings().push_back(message.toStdString());
    });
    for (const char* stored : { "0 0 0 100 0 0 1280 800", "0 0 nan 1 0 0 1280 800", "10 10 300 -4 0 0 1280 800" }) {
        SCOPED_TRACE(stored);
        warnings().clear();
        auto window = Window::make(QRect(5, 25, 50, 50), styleMask::borderless);
        foundation::UserDefaults::standard()->set("NSWindow Frame Damaged", std::string(stored));
        EXPECT_FALSE(window->setFrameUsingName("Damaged"));
        EXPECT_EQ(window->geometry(), QRect(5, 25, 50, 50));
        ASSERT_EQ(warnings().size(), 1u);
        EXPECT_NE(warnings()[0].find("Ignoring the stored frame of window \"Damaged\""), std::string::npos) << warnings()[0];
    }
    qInstallMessageHandler(previous);
}

TEST_F(WindowTest, AFrameSavedOnAScreenNoLongerThereComesBackOnTheNearestOne)
{
    ASSERT_TRUE(defaultsInTemporaryFolder());
    auto window = Window::make(QRect(0, 0, 100, 100), styleMask::borderless | styleMask::resizable);
    foundation::UserDefaults::standard()->set("NSWindow Frame Far", std::string("5000 100 300 200 4000 0 1920 1080"));
    EXPECT_TRUE(window->setFrameUsingName("Far"));
    auto screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->geometry())) << window->geometry().x();
    EXPECT_EQ(window->geometry().size(), QSize(300, 200));
    EXPECT_EQ(window->geometry().right(), screen.right());
    EXPECT_FALSE(window->setFrameUsingName("Never Saved"));
}

// Numbers near and past the int range, whose sums overflow 32-bit arithmetic, still
// give a frame on the nearest screen, no larger than it.
TEST_F(WindowTest, AFrameSavedNearTheIntegerLimitsComesBackOnAScreen)
{
    ASSERT_TRUE(defaultsInTemporaryFolder());
    auto const screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const char* stored : { "2147483600 100 300 200 0 0 1920 1080", "100 2147483647 300 200 0 0 1920 1080",
             "-2147483648 -2147483648 300 200 0 0 1920 1080", "2147483000 2147483000 2147483647 2147483647 0 0 1920 1080",
             "100 100 2147483647 2147483647 0 0 1920 1080", "9223372036854775000 -9223372036854775000 300 200 0 0 1920 1080" }) {
        SCOPED_TRACE(stored);
        auto window = Window::make(QRect(0, 0, 100, 100), styleMask::borderless | styleMask::resizable);
        foundation::UserDefaults::standard()->set("NSWindow Frame Limit", std::string(stored));
        EXPECT_TRUE(window->setFrameUsingName("Limit"));
        EXPECT_TRUE(screen.contains(window->geometry())) << window->geometry().x() << "," << window->geometry().y() << " "
                                                          << window->geometry().width() << "x" << window->geometry().height();
        EXPECT_GT(window->geometry().width(), 0);
        EXPECT_GT(window->geometry().height(), 0);
    }
}

}}
}
