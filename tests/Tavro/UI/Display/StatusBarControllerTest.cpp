#include "Tavro/UI/StatusBar.hpp"

#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Application.hpp"
#include "Tavro/Extension/Extension.AppKit.hpp"
#include "Tavro/UI/View/Library/View.Library.Controller.hpp"
#include "Tavro/UI/View/Library/View.Library.Import.hpp"
#include "Tavro/UI/Popover.hpp"
#include "Tavro/UI/StatusBar.Menu.hpp"
#include "Tavro/UI/View/LibraryFixture.hpp"
#include "Vistrel/Recording/SessionFixtures.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/StatusItem.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/Compositor.hpp"
#include "Support/EventLoop.hpp"
#include "Support/LogCollector.hpp"
#include "Support/PeerProcess.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/Process.hpp"
#include "Support/ShownAt.hpp"
#include "Support/TrayHostTest.hpp"
#include "Support/XvfbInput.hpp"

#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Selector/Selector.Manager.UI.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.hpp"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QUrl>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Protocol = platform::ui::StatusItem::Protocol;

// trayer and the window manager, started as the tray tests start them, for a fixture
// that is a library fixture first.
class Tray final : public support::TrayHostTest {
public:
    void TestBody() override { }
    void start() { SetUp(); }
    void stop() { TearDown(); }
    bool trayAtStart() const override { return atStart; }
    using support::TrayHostTest::startTray;
    using support::TrayHostTest::trayOwner;
    bool atStart = true;
};

// The idle mark as a template, drawn in the colour that stands out from the panel; the
// stop mark as a template drawn in red, which tells a recording from the idle item at a
// glance.
platform::ui::Image idleImage()
{
    return tavro::construct(tavro::Image::Icon::StatusBar::pelko, true);
}

platform::ui::Image recordingImage()
{
    return tavro::construct(tavro::Image::Icon::StatusBar::stop, true);
}

// The application, which announces every modal run.
class ModalApplication : public tavro::Application {
public:
    static std::shared_ptr<ModalApplication> make()
    {
        std::shared_ptr<ModalApplication> application(new ModalApplication());
        setUp(application);
        return application;
    }
};

// The controller over the real session manager, the library's store and a docked item
// in trayer, under Xvfb and openbox.
class StatusBarController : public tavrotest::LibraryTest {
protected:
    void SetUp() override
    {
        tray.atStart = trayAtStart();
        tray.start();
        if (IsSkipped() || HasFatalFailure())
            return;
        LibraryTest::SetUp();
        tavro::registerStoryboards();
        input.emplace();
        log.emplace();
        controller = tavro::StatusBarController::make();
        if (trayAtStart()) {
            ASSERT_TRUE(support::pumpUntil([&] { return docked(); }, 60s)) << "the item did not dock";
        }
        // A selector whose windows are the test's own, for sessions of the default manager.
        factory = std::make_shared<vistrel::test::TestFactory>();
        selector = vistrel::ScreenSelector::make(vistrel::ScreenSelectorUIManager::make(nullptr, factory));
        selector->setMode(vistrel::ScreenSelection::Mode::area);
        delegate = std::make_shared<vistrel::test::TestSessionDelegate>();
        delegate->selector = selector;
        delegate->recorder = rig.recorder;
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        if (session) {
            session->cancel();
            // The default manager lets the session go only once its cancel has run its
            // course; until then a later test's click on the item would stop this one.
            EXPECT_TRUE(support::pumpUntil([] { return vistrel::ScreenRecordingSessionManager::defaultInstance()->sessions().empty(); }, 60s));
        }
        session.reset();
        if (selector)
            selector->setVisible(false);
        controller.reset();
        for (const auto& window : platform::ui::Application::shared().windows()) {
            if (std::dynamic_pointer_cast<tavro::LibraryWindowController>(window->windowController()))
                window->close();
        }
        support::EventLoop::processPending();
        log.reset();
        LibraryTest::TearDown();
        input.reset();
        tray.stop();
    }

    const std::shared_ptr<platform::ui::StatusItem>& item() const { return controller->statusItem(); }
    platform::ui::StatusItemButton& button() const { return *item()->button(); }

    bool docked() const
    {
        auto& statusItem = controller->statusItem();
        return statusItem->protocol() == Protocol::xembed && statusItem->trayWidget() && statusItem->frame()
            && statusItem->trayWidget()->isVisible();
    }

    // A session of the default manager, selecting on the real clock.
    void select()
    {
        session = vistrel::ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt);
        vistrel::ScreenRecordingSessionManager::defaultInstance()->add(session);
        session->select();
        ASSERT_TRUE(session->isSelecting());
    }

    void record()
    {
        select();
        selector->select(petrin::Rect::make(100, 100, 400, 300), vistrel::Screen::screens()[0]);
        session->record();
        ASSERT_TRUE(session->isRecording());
    }

    void click(std::uint8_t button, QPoint at)
    {
        input->movePointer(static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()));
        input->buttonPress(button);
        input->buttonRelease(button);
        input->sync();
    }
    // On the item's centre once the item shows there: trayer moves its panel after the
    // icon has grown it, and the frame follows.
    void clickItem(std::uint8_t button = 1)
    {
        QPoint at;
        EXPECT_TRUE(support::pumpUntil([&] {
            auto frame = item()->frame();
            if (!frame || !item()->trayWidget())
                return false;
            at = frame->center();
            auto shown = input->topLevelAt(static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()));
            return shown != XCB_NONE && shown == input->topLevelOf(static_cast<xcb_window_t>(item()->trayWidget()->winId()));
        }, 60s)) << "the item never showed at its frame";
        click(button, at);
    }

    bool popoverMapped() const
    {
        auto& popover = controller->popover();
        return popover->isShown() && popover->windowHandle() && popover->windowHandle()->isExposed();
    }

    // The whole screen, for people to look at.
    void screenshot(const QString& state) { support::writeRootScreenshot(state); }

    // A peer program that drags `file` from (300, 300) and the pointer brought over the
    // item in steps, as a hand moves; returns once the drag reached the item.
    std::unique_ptr<support::PeerProcess> dragOverItem(const QString& file)
    {
        auto peer = std::make_unique<support::PeerProcess>(TAVRO_DND_PEER, QStringList { "source", "300", "300", QUrl::fromLocalFile(file).toString() });
        if (!peer->await("ready"))
            return nullptr;
        input->movePointer(340, 340);
        input->buttonPress(1);
        moveFrom(QPoint(340, 340), item()->frame()->center());
        return peer;
    }

    void moveFrom(QPoint from, QPoint to)
    {
        for (int step = 1; step <= 10; ++step) {
            input->movePointer(static_cast<std::int16_t>(from.x() + (to.x() - from.x()) * step / 10),
                               static_cast<std::int16_t>(from.y() + (to.y() - from.y()) * step / 10));
            support::EventLoop::processPending();
        }
    }

    // What the source was told last when the button went up.
    std::string release(support::PeerProcess& peer)
    {
        input->buttonRelease(1);
        auto action = peer.await("", 60s);
        while (action && action->startsWith("action "))
            action = peer.await("", 60s);
        return action ? action->toStdString() : std::string("(none)");
    }

    bool importPanelOpen() const
    {
        auto library = controller->popover()->libraryViewController();
        return library && library->importPanelViewController && library->importPanelViewController->isOpen();
    }

    QString gif()
    {
        QString path = files.filePath(QStringLiteral("clip.gif"));
        EXPECT_EQ(support::run({ "ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=10", "-t", "1",
                                 path.toStdString() }),
                  0);
        return path;
    }

    virtual bool trayAtStart() const { return true; }

    int logged(const std::string& text) const
    {
        int found = 0;
        for (const auto& line : log->collector->lines())
            found += line.find(text) != std::string::npos;
        return found;
    }

    QTemporaryDir files;
    std::optional<support::DefaultLogScope> log;
    Tray tray;
    std::optional<support::XvfbInput> input;
    std::shared_ptr<tavro::StatusBarController> controller;
    vistrel::test::RecorderRig rig;
    std::shared_ptr<vistrel::test::TestFactory> factory;
    std::shared_ptr<vistrel::ScreenSelector> selector;
    std::shared_ptr<vistrel::test::TestSessionDelegate> delegate;
    std::shared_ptr<vistrel::ScreenRecordingSession> session;
};

TEST_F(StatusBarController, IdleTheItemShowsTheApplicationIconWithoutTitleOrHighlight)
{
    ASSERT_TRUE(button().image());
    EXPECT_EQ(*button().image(), idleImage());
    EXPECT_EQ(button().imagePosition(), platform::ui::StatusItemButton::ImagePosition::imageOnly);
    EXPECT_FALSE(button().isHighlighted());
    EXPECT_FALSE(button().appearsDisabled());
    EXPECT_EQ(button().title(), QString());
    EXPECT_EQ(button().actionMask(),
              platform::display::EventMasks::leftMouseDown | platform::display::EventMasks::rightMouseDown
                  | platform::display::EventMasks::otherMouseDown);
    EXPECT_TRUE(item()->acceptsDrops());
    EXPECT_FALSE(controller->popoverAnchor()->isVisible()) << "the anchor is never mapped";
    screenshot(QStringLiteral("docked-idle"));
}

TEST_F(StatusBarController, WhenTheTrayMovesWhileThePopoverShowsTheAnchorAndThePopoverFollow)
{
    controller->showPopover(false);
    ASSERT_TRUE(support::pumpUntil([&] { return popoverMapped(); }, 60s));
    QRect before = *item()->frame();
    // trayer's panel: the top-level the item is docked in.
    xcb_window_t panel = static_cast<xcb_window_t>(item()->trayWidget()->internalWinId());
    while (true) {
        auto* tree = xcb_query_tree_reply(input->connection(), xcb_query_tree(input->connection(), panel), nullptr);
        ASSERT_TRUE(tree);
        bool top = tree->parent == tree->root;
        xcb_window_t parent = tree->parent;
        std::free(tree);
        if (top)
            break;
        panel = parent;
    }
    const std::uint32_t place[] = { 200, 300 };
    xcb_configure_window(input->connection(), panel, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    input->sync();
    ASSERT_TRUE(support::pumpUntil([&] { return item()->frame() && *item()->frame() != before; }, 60s));
    QRect frame = *item()->frame();
    ASSERT_TRUE(support::pumpUntil([&] { return controller->popoverAnchor()->geometry().topLeft() == QPoint(frame.x(), frame.bottom() + 1); }, 60s))
        << controller->popoverAnchor()->geometry().x() << "," << controller->popoverAnchor()->geometry().y();
    auto& popover = controller->popover();
    EXPECT_TRUE(popover->isShown());
    EXPECT_TRUE(support::pumpUntil([&] { return popover->geometry().top() == frame.bottom() + 1 + 5; }, 60s)) << popover->geometry().top();
    EXPECT_NEAR(popover->geometry().x() + popover->arrowOffset(), frame.center().x(), 2);
}

TEST_F(StatusBarController, ThePopoverLooksAlikeWithAndWithoutACompositorAndTheAnchorShowsNothing)
{
    controller->showPopover(false);
    ASSERT_TRUE(support::pumpUntil([&] { return popoverMapped(); }, 60s));
    // The bubble's middle as the server places it now: the popover follows the item
    // while trayer settles its panel, and Qt hears of a place after the server made it.
    auto& shown = *controller->popover();
    auto* connection = input->connection();
    auto middleOnServer = [&] {
        auto* reply = xcb_translate_coordinates_reply(connection,
            xcb_translate_coordinates(connection, static_cast<xcb_window_t>(shown.winId()), input->root(), static_cast<std::int16_t>(shown.width() / 2), 60),
            nullptr);
        QPoint at = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
        std::free(reply);
        return at;
    };
    // A screenshot taken while the popover stayed put, and the bubble's middle in it.
    auto settledShot = [&](const QString& name, QImage& shot, QPoint& middle) {
        const QPoint before = middleOnServer();
        shot = support::writeRootScreenshot(name);
        middle = middleOnServer();
        return middle == before && shot.rect().contains(middle);
    };
    auto inStrip = [&] { return controller->popoverAnchor()->geometry().center(); };
    auto beside = [&] { return QPoint(controller->popoverAnchor()->geometry().x() - 40, inStrip().y()); };
    QImage plain;
    QPoint plainMiddle;
    ASSERT_TRUE(support::pumpUntil([&] {
        return settledShot(QStringLiteral("popover-plain"), plain, plainMiddle) && plain.pixelColor(plainMiddle) != plain.pixelColor(beside());
    }, 60s));
    // The anchor is never mapped: its strip shows what lies under it.
    EXPECT_EQ(plain.pixelColor(inStrip()), plain.pixelColor(beside()));
    support::Compositor compositor;
    ASSERT_TRUE(compositor.started());
    QImage composited;
    QPoint compositedMiddle;
    EXPECT_TRUE(support::pumpUntil([&] {
        return settledShot(QStringLiteral("popover-composited"), composited, compositedMiddle)
            && composited.pixelColor(compositedMiddle) == plain.pixelColor(plainMiddle);
    }, 60s)) << "the middle shows " << composited.pixelColor(compositedMiddle).name().toStdString() << " at " << compositedMiddle.x() << ","
             << compositedMiddle.y() << ", without a compositor " << plain.pixelColor(plainMiddle).name().toStdString() << " at "
             << plainMiddle.x() << "," << plainMiddle.y();
    EXPECT_EQ(composited.pixelColor(inStrip()), composited.pixelColor(beside()));
}

TEST_F(StatusBarController, ASelectingSessionShowsTheStopIconDisabledWithAStaticTitle)
{
    select();
    EXPECT_EQ(controller->recordingSession(), session);
    ASSERT_TRUE(button().image());
    EXPECT_EQ(*button().image(), recordingImage());
    EXPECT_EQ(button().imagePosition(), platform::ui::StatusItemButton::ImagePosition::imageLeft);
    EXPECT_TRUE(button().appearsDisabled());
    EXPECT_EQ(button().title(), QStringLiteral("00:00.0"));
    int tooltips = item()->toolTipUpdates();
    // Some time on the clock: nothing counts while selecting.
    QTimer marker;
    bool fired = false;
    marker.setSingleShot(true);
    QObject::connect(&marker, &QTimer::timeout, [&] { fired = true; });
    marker.start(300);
    ASSERT_TRUE(support::pumpUntil([&] { return fired; }, 60s));
    EXPECT_EQ(controller->timerStarts(), 0);
    EXPECT_EQ(controller->timerFires(), 0);
    EXPECT_EQ(item()->toolTipUpdates(), tooltips);
    EXPECT_EQ(button().title(), QStringLiteral("00:00.0"));

    session->cancel();
    EXPECT_EQ(controller->recordingSession(), nullptr);
    EXPECT_EQ(*button().image(), idleImage());
    EXPECT_FALSE(button().appearsDisabled());
    EXPECT_EQ(button().title(), QString());
}

TEST_F(StatusBarController, WhileRecordingTheTitleCountsInTenthsAndTheTimerRunsEveryFortyMilliseconds)
{
    record();
    EXPECT_EQ(controller->recordingSession(), session);
    EXPECT_FALSE(button().appearsDisabled());
    EXPECT_EQ(*button().image(), recordingImage());
    EXPECT_EQ(button().accentColor(), QColor(0xff, 0, 0));
    // Leaving the selecting slot and entering the recording one are two stores.
    const int starts = controller->timerStarts();
    EXPECT_GE(starts, 1);
    const auto start = *session->recordingTime();
    int fires = controller->timerFires();
    int tooltips = item()->toolTipUpdates();
    // 1.5 s on the session's clock.
    ASSERT_TRUE(support::pumpUntil([&] { return session->now() - start >= 1500ms; }, 60s));
    const double elapsed = std::chrono::duration<double>(session->now() - start).count();
    const int firesSeen = controller->timerFires() - fires;
    const int tooltipsSeen = item()->toolTipUpdates() - tooltips;
    // Never faster than 25 fires and 10 title changes a second; a loaded machine may
    // fire fewer, so only a dead timer fails below.
    EXPECT_LE(firesSeen, static_cast<int>(elapsed * 25) + 3) << elapsed;
    EXPECT_GE(firesSeen, 5) << elapsed;
    EXPECT_LE(tooltipsSeen, static_cast<int>(elapsed * 10) + 2) << elapsed;
    EXPECT_GE(tooltipsSeen, 3) << elapsed;
    // The title reads the time on the session's clock, in tenths.
    controller->updateStatusItemButton();
    const QString expected = tavro::statusbar::title(start, session->now(), std::nullopt);
    EXPECT_EQ(button().title(), expected);
    EXPECT_TRUE(button().title().startsWith(QStringLiteral("00:0"))) << button().title().toStdString();
    // The selector's shield covers the screen while recording: the look alone, as the
    // tray is handed it, with its tooltip beside it.
    QLabel look;
    QImage picture(240, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 200, 200));
    {
        QPainter painter(&picture);
        painter.drawImage(QRect(4, 4, 40, 40), button().render(QSize(40, 40)));
        painter.drawText(QRect(52, 0, 188, 48), Qt::AlignVCenter, button().title());
    }
    look.setPixmap(QPixmap::fromImage(picture));
    look.resize(picture.size());
    support::writeScreenshot(look, QStringLiteral("recording"));

    // The same session stored again starts the timer again.
    controller->setRecordingSession(session);
    EXPECT_EQ(controller->timerStarts(), starts + 1);
}

TEST_F(StatusBarController, AClickOpensThePopoverAtTheItemAndASecondClickClosesIt)
{
    clickItem();
    ASSERT_TRUE(support::pumpUntil([&] { return popoverMapped(); }, 60s));
    // The press was handled by now, however late a loaded machine delivered it.
    auto const shown = std::chrono::steady_clock::now();
    auto& popover = controller->popover();
    EXPECT_TRUE(button().isHighlighted());
    QRect frame = *item()->frame();
    EXPECT_EQ(popover->edge(), platform::ui::RectEdge::minY);
    // The arrow points at the item's centre, as far as the bubble's rounded corner
    // lets it come to the screen's edge (trayer docks its icons at the right edge).
    const int arrowMargin = platform::ui::Popover::cornerRadius + platform::ui::Popover::arrowWidth / 2;
    const int screenRight = QGuiApplication::primaryScreen()->geometry().right() + 1;
    EXPECT_NEAR(popover->geometry().x() + popover->arrowOffset(), std::min(frame.center().x(), screenRight - arrowMargin), 2);
    EXPECT_EQ(popover->geometry().top(), frame.bottom() + 1 + 5);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(popover->geometry()));
    EXPECT_EQ(controller->popoverAnchor()->geometry(), QRect(frame.x(), frame.bottom() + 1, frame.width(), 5));
    EXPECT_FALSE(controller->popoverAnchor()->isVisible());
    EXPECT_TRUE(controller->isWatchingPresses());
    screenshot(QStringLiteral("popover-open"));

    // A second click within the double-click interval would be the opening double
    // click's own, which leaves the popover open; a later one closes it.
    const auto interval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    support::pumpUntil([&] { return std::chrono::steady_clock::now() - shown > interval; }, 60s);
    clickItem();
    ASSERT_TRUE(support::pumpUntil([&] { return !popover->isShown() && !popover->isVisible(); }, 60s));
    EXPECT_FALSE(button().isHighlighted());
    EXPECT_FALSE(controller->isWatchingPresses());
}

TEST_F(StatusBarController, ADoubleClickLeavesThePopoverOpenAndALaterClickClosesIt)
{
    // The releases the item's window saw, which come after the presses it acts on.
    int releases = 0;
    struct Releases : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonRelease)
                ++*count;
            return false;
        }
    } filter;
    filter.count = &releases;
    item()->trayWidget()->installEventFilter(&filter);
    // Wide enough for the two clicks to make one double click on a busy machine.
    auto* hints = QGuiApplication::styleHints();
    const int shortInterval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(1500);
    const auto interval = std::chrono::milliseconds(1500);
    clickItem();
    auto firstClick = std::chrono::steady_clock::now();
    click(1, item()->frame()->center());
    ASSERT_TRUE(support::pumpUntil([&] { return releases >= 2; }, 60s));
    support::EventLoop::processPending();
    EXPECT_TRUE(support::pumpUntil([&] { return popoverMapped(); }, 60s));
    EXPECT_TRUE(controller->popover()->isShown());

    // Once the double click is over, a click closes it as ever.
    support::pumpUntil([&] { return std::chrono::steady_clock::now() - firstClick > 2 * interval; }, 60s);
    clickItem();
    EXPECT_TRUE(support::pumpUntil([&] { return !controller->popover()->isShown(); }, 60s));
    item()->trayWidget()->removeEventFilter(&filter);
    hints->setMouseDoubleClickInterval(shortInterval);
}

TEST_F(StatusBarController, AClickWhileRecordingStopsTheRecordingAndLeavesThePopoverAlone)
{
    record();
    clickItem();
    ASSERT_TRUE(support::pumpUntil([&] { return !session->isRecording(); }, 60s));
    EXPECT_FALSE(controller->popover()->isShown());
}

TEST_F(StatusBarController, ARightClickClosesThePopoverAndOpensTheStatusMenuHighlightedUntilItCloses)
{
    controller->showPopover(false);
    ASSERT_TRUE(support::pumpUntil([&] { return popoverMapped(); }, 60s));
    bool sawMenu = false;
    bool highlightedMeanwhile = false;
    bool popoverClosedMeanwhile = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = controller->altMenu();
        if (!menu->isVisible() || sawMenu)
            return;
        sawMenu = true;
        highlightedMeanwhile = button().isHighlighted() && controller->isMenuOpen();
        popoverClosedMeanwhile = !controller->popover()->isShown();
        screenshot(QStringLiteral("status-menu-open"));
        menu->close();
    });
    watch.start(20);
    clickItem(3);
    ASSERT_TRUE(support::pumpUntil([&] { return sawMenu && !controller->isMenuOpen(); }, 60s));
    EXPECT_TRUE(highlightedMeanwhile);
    EXPECT_TRUE(popoverClosedMeanwhile);
    EXPECT_FALSE(button().isHighlighted());
    EXPECT_FALSE(controller->popover()->isShown());
}

TEST_F(StatusBarController, TheMainMenuTrackingClosesThePopoverOtherMenusDoNot)
{
    controller->showPopover(false);
    ASSERT_TRUE(support::pumpUntil([&] { return popoverMapped(); }, 60s));
    platform::ui::Menu other;
    platform::foundation::NotificationCenter::defaultCenter().post("NSMenuDidBeginTrackingNotification", platform::ui::sharedHandle(&other));
    EXPECT_TRUE(controller->popover()->isShown());
    platform::foundation::NotificationCenter::defaultCenter().post("NSMenuDidBeginTrackingNotification");
    EXPECT_FALSE(controller->popover()->isShown());
    EXPECT_FALSE(button().isHighlighted());
}

TEST_F(StatusBarController, PressesOnTheBareDesktopOrAnotherClientsWindowCloseThePopoverAPressInsideItDoesNot)
{
    controller->showPopover(false);
    ASSERT_TRUE(support::pumpUntil([&] { return popoverMapped(); }, 60s));
    auto& popover = controller->popover();
    // Inside the bubble where the server shows it, which Qt may not know yet.
    QPoint inside;
    ASSERT_TRUE(support::waitUntilShownAt(*input, *popover, QPoint(popover->width() / 2, popover->height() - 8), inside));
    // The press inside has been handled once the popover's own window saw it.
    bool seen = false;
    struct Seen : QObject {
        bool* flag;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonRelease)
                *flag = true;
            return false;
        }
    } filter;
    filter.flag = &seen;
    popover->windowHandle()->installEventFilter(&filter);
    click(1, inside);
    ASSERT_TRUE(support::pumpUntil([&] { return seen; }, 60s));
    popover->windowHandle()->removeEventFilter(&filter);
    EXPECT_TRUE(popover->isShown());
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    click(1, QPoint(60, screen.bottom() - 60));
    ASSERT_TRUE(support::pumpUntil([&] { return !popover->isShown(); }, 60s));

    // Another client's window. The window manager leaves it alone: were it managed,
    // its late focus would deactivate us and close the popover before the press.
    auto* connection = input->connection();
    xcb_window_t other = xcb_generate_id(connection);
    const std::uint32_t values[] = { 0x336699, 1 };
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, other, input->root(), 100, 400, 200, 120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, other);
    input->sync();
    ASSERT_TRUE(support::pumpUntil([&] { return input->viewable(other); }, 60s));
    controller->showPopover(false);
    ASSERT_TRUE(support::pumpUntil([&] { return popoverMapped(); }, 60s));
    auto* translated = xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, other, input->root(), 100, 60), nullptr);
    ASSERT_TRUE(translated);
    QPoint onOther(translated->dst_x, translated->dst_y);
    std::free(translated);
    click(1, onOther);
    EXPECT_TRUE(support::pumpUntil([&] { return !popover->isShown(); }, 60s));
    xcb_destroy_window(connection, other);
    input->sync();
}

TEST_F(StatusBarController, AModalRunPausesThePressWatchAndLogsItOnce)
{
    auto application = ModalApplication::make();
    controller->showPopover(false);
    ASSERT_TRUE(support::pumpUntil([&] { return popoverMapped(); }, 60s));
    ASSERT_TRUE(controller->isWatchingPresses());
    auto alert = platform::ui::Alert::make();
    alert->setMessageText(QStringLiteral("A modal question"));
    bool pausedInside = false;
    QTimer::singleShot(0, [&] {
        pausedInside = !controller->isWatchingPresses();
        platform::ui::Application::shared().stopModal();
    });
    alert->runModal();
    EXPECT_TRUE(pausedInside);
    EXPECT_TRUE(controller->isWatchingPresses());
    EXPECT_EQ(logged("[INFO] Will disable global event monitor for <"), 1);
    EXPECT_EQ(logged(" modal window…"), 1);
}

TEST_F(StatusBarController, ImportableFilesOverTheIdleItemOpenThePopoverWithItsImportPanelButAreNotDroppedThere)
{
    auto peer = dragOverItem(gif());
    ASSERT_TRUE(peer);
    ASSERT_TRUE(support::pumpUntil([&] { return popoverMapped(); }, 60s));
    EXPECT_TRUE(importPanelOpen());
    screenshot(QStringLiteral("import-panel-during-drag"));
    EXPECT_EQ(controller->lastDragInteraction(), std::optional(platform::ui::dragOperation::copy));
    // Released on the item itself: nothing is dropped there (the source hears only the
    // copy the item answered while the drag moved), and nothing is imported.
    release(*peer);
    EXPECT_TRUE(support::pumpUntil([&] { return !tavro::CursorOverride::defaultCursor(); }, 60s));
    EXPECT_TRUE(center->items().empty());
}

TEST_F(StatusBarController, WhileASessionIsShownOrForFilesThatCannotBeImportedTheDragIsRefused)
{
    struct Case {
        const char* name;
        bool recording;
        bool text;
    };
    const Case cases[] = { { "a text file", false, true }, { "while recording", true, false } };
    const QString clip = gif();
    for (const auto& drag : cases) {
        SCOPED_TRACE(drag.name);
        if (drag.recording)
            record();
        QString file = clip;
        if (drag.text) {
            file = files.filePath(QStringLiteral("notes.txt"));
            QFile text(file);
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("not a picture\n");
        }
        const int entries = controller->dragEntries();
        auto peer = dragOverItem(file);
        ASSERT_TRUE(peer);
        ASSERT_TRUE(support::pumpUntil([&] { return controller->dragEntries() > entries; }, 60s));
        EXPECT_EQ(controller->lastDragInteraction(), std::optional(platform::ui::dragOperation::none));
        EXPECT_EQ(release(*peer), "IgnoreAction");
        EXPECT_FALSE(controller->popover()->isShown());
        EXPECT_TRUE(support::pumpUntil([&] { return !tavro::CursorOverride::defaultCursor(); }, 60s));
    }
}

// Started with no tray at all.
class StatusBarControllerWithoutTray : public StatusBarController {
protected:
    bool trayAtStart() const override { return false; }
};

TEST_F(StatusBarControllerWithoutTray, TheLibraryWindowOpensAtOnceAndStandsInForThePopoverUntilATrayStarts)
{
    const std::string line = "[INFO] No system tray is available: the status item shows when one starts.";
    EXPECT_EQ(logged(line), 1);
    auto shownLibrary = [] {
        std::shared_ptr<tavro::LibraryViewController> found;
        for (const auto& window : platform::ui::Application::shared().windows()) {
            if (std::dynamic_pointer_cast<tavro::LibraryWindowController>(window->windowController()) && window->isVisible()
                && window->windowHandle() && window->windowHandle()->isExposed())
                found = std::dynamic_pointer_cast<tavro::LibraryViewController>(window->contentViewController());
        }
        return found;
    };
    // Nothing else would show the library: its window is there from the start.
    std::shared_ptr<tavro::LibraryViewController> library;
    ASSERT_TRUE(support::pumpUntil([&] { return (library = shownLibrary()) != nullptr; }, 60s));
    ASSERT_TRUE(library->importPanelViewController);
    EXPECT_FALSE(library->importPanelViewController->isOpen());
    controller->showPopover(true);
    EXPECT_EQ(shownLibrary(), library) << "the same window";
    EXPECT_TRUE(library->importPanelViewController->isOpen());
    EXPECT_FALSE(controller->popover()->isShown());
    controller->showPopover(false);
    EXPECT_EQ(logged(line), 1) << "said once";

    ASSERT_TRUE(tray.startTray());
    ASSERT_TRUE(support::pumpUntil([&] { return docked(); }, 60s)) << "the item did not dock";
}

// The controller under a StatusNotifierItem host (sni-host) on a private bus, no XEmbed
// tray. Qt takes its tray protocol once per process, so the bus and the host come first.
class StatusBarControllerNotifier : public tavrotest::LibraryTest {
protected:
    void SetUp() override
    {
        if (QCoreApplication::instance())
            GTEST_SKIP() << "The status notifier tests need a process of their own, before its application exists.";
        notifierBus = std::make_unique<support::PrivateBus>();
        ASSERT_FALSE(notifierBus->address.isEmpty());
        setenv("DBUS_SESSION_BUS_ADDRESS", notifierBus->address.toUtf8().constData(), 1);
        support::startWindowManagerScreen();
        host = std::make_unique<support::PeerProcess>(TAVRO_SNI_HOST, QStringList {});
        ASSERT_TRUE(host->await("ready"));
        LibraryTest::SetUp();
        tavro::registerStoryboards();
        input.emplace();
        controller = tavro::StatusBarController::make();
        ASSERT_TRUE(host->await("registered "));
        ASSERT_EQ(controller->statusItem()->protocol(), Protocol::statusNotifierItem);
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        controller.reset();
        support::EventLoop::processPending();
        LibraryTest::TearDown();
        host.reset();
        notifierBus.reset();
    }

    void call(const QString& command)
    {
        host->send(command);
        ASSERT_TRUE(host->await("called ", 60s));
    }

    std::unique_ptr<support::PrivateBus> notifierBus;
    std::unique_ptr<support::PeerProcess> host;
    std::optional<support::XvfbInput> input;
    std::shared_ptr<tavro::StatusBarController> controller;
};

TEST_F(StatusBarControllerNotifier, AnActivationOpensThePopoverAtThePointerAndTheContextMenuTheStatusMenu)
{
    input->movePointer(300, 200);
    input->sync();
    call("activate 100 5");
    auto& popover = controller->popover();
    ASSERT_TRUE(support::pumpUntil([&] { return popover->isShown() && popover->windowHandle() && popover->windowHandle()->isExposed(); }, 60s));
    // The item stands for a 24 × 24 square around the pointer of the activation.
    EXPECT_EQ(controller->statusItem()->frame(), QRect(288, 188, 24, 24));
    EXPECT_EQ(controller->popoverAnchor()->geometry(), QRect(288, 212, 24, 5));
    EXPECT_EQ(popover->geometry().top(), 217);
    EXPECT_NEAR(popover->geometry().x() + popover->arrowOffset(), 300, 2);

    bool sawMenu = false;
    bool popoverClosedMeanwhile = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = controller->altMenu();
        if (!menu->isVisible() || sawMenu)
            return;
        sawMenu = true;
        popoverClosedMeanwhile = !popover->isShown();
        menu->close();
    });
    watch.start(20);
    input->movePointer(500, 400);
    input->sync();
    host->send("context 100 5");
    ASSERT_TRUE(support::pumpUntil([&] { return sawMenu && !controller->isMenuOpen(); }, 60s));
    EXPECT_TRUE(popoverClosedMeanwhile);
    EXPECT_EQ(controller->statusItem()->frame(), QRect(488, 388, 24, 24));
}

}}
