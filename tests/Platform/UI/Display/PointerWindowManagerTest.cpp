#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/CursorRectOwner.hpp"
#include "Platform/UI/OpenPanel.hpp"
#include "Platform/UI/TrackingArea.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/PrivateConfigHome.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"
#include "TransientFor.hpp"

#include <QFile>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

struct Delivery {
    std::string what;
    QPointF at;
};

// A widget whose tracking areas it owns itself, logging what they deliver.
class TrackedView : public QWidget, public TrackingAreaOwner {
public:
    void mouseEntered(const TrackingEvent& event) override { log.push_back({ "entered", event.locationInWindow }); }
    void mouseExited(const TrackingEvent& event) override { log.push_back({ "exited", event.locationInWindow }); }
    void mouseMoved(const TrackingEvent& event) override { log.push_back({ "moved", event.locationInWindow }); }
    void updateTrackingAreas() override { ++updates; }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> names;
        for (const auto& entry : log) {
            if (names.empty() || names.back() != entry.what || entry.what != "moved")
                names.push_back(entry.what);
        }
        return names;
    }

    std::vector<Delivery> log;
    int updates = 0;
};

class PointerWindowManagerTest : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        input.emplace();
        window = Window::make(QRect(100, 100, 300, 200), styleMask::borderless);
        view = new TrackedView;
        window->setContentView(view);
        input->movePointer(10, 10);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed() && window->isKeyWindow(); }, 60s));
    }

    void moveTo(QPoint inWindow)
    {
        auto global = window->geometry().topLeft() + inWindow;
        input->movePointer(static_cast<std::int16_t>(global.x()), static_cast<std::int16_t>(global.y()));
        support::pumpUntil([] { return false; }, 40ms); // lets the move arrive
    }

    std::optional<support::XvfbInput> input; // the X server starts in SetUp
    std::shared_ptr<Window> window;
    TrackedView* view = nullptr;
};

TEST_F(PointerWindowManagerTest, AnAreaReportsEnteringMovingAndLeavingInOrder)
{
    addTrackingArea(view, TrackingArea::make(QRect(50, 50, 100, 100), trackingOptions::mouseEnteredAndExited | trackingOptions::mouseMoved | trackingOptions::activeAlways, view));
    for (int x = 20; x <= 180; x += 20)
        moveTo(QPoint(x, 100));
    EXPECT_EQ(view->kinds(), (std::vector<std::string> { "entered", "moved", "exited" }));
    ASSERT_FALSE(view->log.empty());
    EXPECT_NEAR(view->log.front().at.x(), 60, 1);
    EXPECT_NEAR(view->log.front().at.y(), 100, 1);
    EXPECT_NEAR(view->log.back().at.x(), 160, 1);
}

TEST_F(PointerWindowManagerTest, AnAreaActiveInTheKeyWindowIsSilentWhileAnotherIsKey)
{
    addTrackingArea(view, TrackingArea::make(QRect(50, 50, 100, 100), trackingOptions::mouseEnteredAndExited | trackingOptions::mouseMoved | trackingOptions::activeInKeyWindow, view));
    auto other = Window::make(QRect(500, 100, 150, 100), styleMask::titled);
    other->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return other->isKeyWindow(); }, 60s));
    for (int x = 20; x <= 180; x += 20)
        moveTo(QPoint(x, 100));
    EXPECT_TRUE(view->log.empty());
    other->close();
}

TEST_F(PointerWindowManagerTest, AssumeInsideSendsNoEnteredForAPointerStartingInside)
{
    moveTo(QPoint(100, 100));
    addTrackingArea(view, TrackingArea::make(QRect(50, 50, 100, 100), trackingOptions::mouseEnteredAndExited | trackingOptions::mouseMoved | trackingOptions::activeAlways | trackingOptions::assumeInside, view));
    moveTo(QPoint(110, 100));
    moveTo(QPoint(120, 100));
    EXPECT_EQ(view->kinds(), std::vector<std::string> { "moved" });
}

TEST_F(PointerWindowManagerTest, NothingArrivesWhileAButtonIsHeldUnlessEnabledDuringDrag)
{
    addTrackingArea(view, TrackingArea::make(QRect(50, 50, 100, 100), trackingOptions::mouseEnteredAndExited | trackingOptions::mouseMoved | trackingOptions::activeAlways, view));
    moveTo(QPoint(20, 100));
    input->buttonPress(1);
    for (int x = 40; x <= 140; x += 20)
        moveTo(QPoint(x, 100));
    EXPECT_TRUE(view->log.empty());
    input->buttonRelease(1);
    moveTo(QPoint(20, 20));

    auto dragging = TrackingArea::make(QRect(50, 50, 100, 100), trackingOptions::mouseEnteredAndExited | trackingOptions::activeAlways | trackingOptions::enabledDuringMouseDrag, view);
    view->log.clear();
    removeTrackingArea(view, trackingAreas(view).front());
    addTrackingArea(view, dragging);
    moveTo(QPoint(20, 100));
    input->buttonPress(1);
    moveTo(QPoint(100, 100));
    input->buttonRelease(1);
    EXPECT_EQ(view->kinds(), std::vector<std::string> { "entered" });
}

TEST_F(PointerWindowManagerTest, AResizeAsksForTheAreasOnceAndNoticesARestingPointer)
{
    addTrackingArea(view, TrackingArea::make(QRect(), trackingOptions::mouseEnteredAndExited | trackingOptions::activeAlways | trackingOptions::inVisibleRect, view));
    moveTo(QPoint(250, 150));
    view->log.clear();
    int before = view->updates;
    window->resize(200, 120); // the pointer now rests outside the view
    ASSERT_TRUE(support::pumpUntil([&] { return view->updates > before; }, 60s));
    // The exit may come after the update (from the server's leave event): waited for,
    // not a fixed time.
    ASSERT_TRUE(support::pumpUntil([&] { return !view->kinds().empty(); }, 60s));
    EXPECT_EQ(view->updates, before + 1);
    EXPECT_EQ(view->kinds(), std::vector<std::string> { "exited" });
}

// The update a resize posts lives with the areas: a view destroyed before it arrives
// takes it along, and the next resize of another view posts and delivers its own.
TEST_F(PointerWindowManagerTest, AViewDestroyedWithAnUpdateOnItsWayTakesItAlong)
{
    auto* doomed = new TrackedView;
    doomed->setParent(view);
    doomed->show();
    addTrackingArea(doomed, TrackingArea::make(QRect(0, 0, 10, 10), trackingOptions::mouseEnteredAndExited | trackingOptions::activeAlways, doomed));
    doomed->resize(40, 40);
    delete doomed;
    addTrackingArea(view, TrackingArea::make(QRect(), trackingOptions::mouseEnteredAndExited | trackingOptions::activeAlways | trackingOptions::inVisibleRect, view));
    for (int round = 1; round <= 2; ++round) {
        const int before = view->updates;
        window->resize(200 + 20 * round, 120);
        ASSERT_TRUE(support::pumpUntil([&] { return view->updates > before; }, 60s)) << round;
    }
}

class OutlinedCursorRects : public QWidget, public CursorRectOwner {
public:
    OutlinedCursorRects() : CursorRectOwner(this) { }

protected:
    void resetCursorRects() override
    {
        addCursorRect(QRect(10, 10, 120, 40), Cursor::pointingHand());
        addCursorRect(QRect(10, 70, 120, 40), Cursor::iBeam());
        addCursorRect(QRect(150, 10, 80, 100), Cursor::crosshair());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        for (const auto& [area, cursor] : cursorRects()) {
            painter.setPen(QPen(Qt::red, 1, Qt::DashLine));
            painter.drawRect(area.adjusted(0, 0, -1, -1));
            painter.setPen(Qt::black);
            painter.drawText(area, Qt::AlignCenter, QString::number(static_cast<int>(cursor.qCursor().shape())));
        }
    }
};

TEST_F(PointerWindowManagerTest, ScreenshotsOfPanelsAlertsAndCursorRectangles)
{
    auto* rects = new OutlinedCursorRects;
    window->setContentView(rects);
    ASSERT_TRUE(support::pumpUntil([&] { return !rects->cursorRects().empty(); }, 60s));
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "cursorRects")));

    support::TemporaryDirectory directory;
    std::filesystem::path root = directory.path();
    std::filesystem::create_directory(root / "Recordings");
    std::ofstream(root / "clip.mov") << "x";
    auto panel = OpenPanel::make();
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(true);
    panel->setMessage("Choose recordings to import");
    panel->setPrompt("Import");
    panel->setDirectoryURL(QUrl::fromLocalFile(QString::fromStdString(root.string())));
    QString written;
    foundation::MainQueue::async([&] {
        support::pumpUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }, 20s);
        // The file list fills in the background.
        auto* files = panel->findChild<QFileSystemModel*>();
        support::pumpUntil([&] { return files && files->rowCount(files->index(QString::fromStdString(root.string()))) == 2; }, 60s);
        written = support::writeScreenshot(*panel, "openPanel");
        OpenPanel::shown()->cancel();
    });
    QTimer bound; // ends the run should the block fail
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { Application::shared().abortModal(); });
    bound.start(40000);
    EXPECT_EQ(panel->runModal(), modalResponse::cancel);
    EXPECT_TRUE(QFile::exists(written));

    const std::pair<Alert::Style, const char*> styles[] { { Alert::Style::warning, "warning" }, { Alert::Style::informational, "informational" }, { Alert::Style::critical, "critical" } };
    for (auto [style, name] : styles) {
        auto alert = Alert::make();
        alert->setAlertStyle(style);
        alert->setMessageText(QString("An alert of style ") + name);
        alert->setInformativeText("Texts from outside stay plain: <b>x</b>");
        alert->addButton("OK");
        alert->addButton("Cancel");
        alert->orderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return alert->windowHandle()->isExposed(); }, 60s));
        EXPECT_TRUE(QFile::exists(support::writeScreenshot(*alert, QString("alert-") + name)));
        alert->close();
    }
}

using testing::transientFor;

TEST_F(PointerWindowManagerTest, AnOpenPanelSheetIsTransientForItsWindow)
{
    auto panel = OpenPanel::make();
    std::optional<ModalResponse> response;
    panel->beginSheetModal(window, [&](ModalResponse code) { response = code; });
    ASSERT_TRUE(support::pumpUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }, 60s));
    EXPECT_EQ(transientFor(static_cast<xcb_window_t>(panel->winId())), static_cast<xcb_window_t>(window->winId()));
    EXPECT_EQ(OpenPanel::shown(), panel.get());
    panel->cancel();
    EXPECT_EQ(response, modalResponse::cancel);
    EXPECT_FALSE(panel->isVisible());
}

class SavedFrameWindowManagerTest : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(support::PrivateConfigHome::contains(foundation::UserDefaults::standard()->file().string()));
    }
};

TEST_F(SavedFrameWindowManagerTest, AWindowComesBackWhereItsNameWasSaved)
{
    auto editor = Window::make(QRect(300, 300, 200, 150), styleMask::titled | styleMask::resizable);
    ASSERT_TRUE(editor->setFrameAutosaveName("Editor"));
    editor->orderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return editor->windowHandle()->isExposed(); }, 60s));
    editor->setGeometry(100, 120, 640, 480);
    ASSERT_TRUE(support::pumpUntil([&] { return editor->geometry() == QRect(100, 120, 640, 480); }, 60s));
    // A second live window with the name neither restores nor saves it.
    auto rival = Window::make(QRect(10, 10, 100, 100), styleMask::titled);
    EXPECT_FALSE(rival->setFrameAutosaveName("Editor"));
    EXPECT_EQ(rival->geometry(), QRect(10, 10, 100, 100));
    editor->close();
    editor.reset();
    rival.reset();
    support::EventLoop::processPending();

    auto reopened = Window::make(QRect(0, 0, 100, 100), styleMask::titled | styleMask::resizable);
    ASSERT_TRUE(reopened->setFrameAutosaveName("Editor"));
    reopened->orderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return reopened->windowHandle()->isExposed(); }, 60s));
    support::pumpUntil([&] { return std::abs(reopened->geometry().x() - 100) <= 2 && std::abs(reopened->geometry().y() - 120) <= 2; }, 60s);
    EXPECT_NEAR(reopened->geometry().x(), 100, 2);
    EXPECT_NEAR(reopened->geometry().y(), 120, 2);
    EXPECT_EQ(reopened->geometry().size(), QSize(640, 480));
}

TEST_F(SavedFrameWindowManagerTest, AFloatingWindowComesBackWithItsFrameWhereItWasSaved)
{
    foundation::UserDefaults::standard()->set("NSWindow Frame Floating", std::string("200 150 360 420 0 0 1920 1080"));
    auto window = Window::make(QRect(0, 0, 100, 100), styleMask::titled | styleMask::resizable);
    ASSERT_TRUE(window->setFrameAutosaveName("Floating"));
    // Flags changed after the restore, as a floating panel's controller does.
    window->setLevel(WindowLevel::floating);
    window->orderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed(); }, 60s));
    support::pumpUntil([&] { return std::abs(window->frame().x() - 200) <= 2 && std::abs(window->frame().y() - 150) <= 2; }, 60s);
    EXPECT_NEAR(window->frame().x(), 200, 2);
    EXPECT_NEAR(window->frame().y(), 150, 2);
    EXPECT_EQ(window->frame().size(), QSize(360, 420));
}

TEST_F(SavedFrameWindowManagerTest, AFrameOffEveryScreenComesBackOnOne)
{
    foundation::UserDefaults::standard()->set("NSWindow Frame Far Away", std::string("5000 100 300 200 4000 0 1920 1080"));
    auto window = Window::make(QRect(0, 0, 100, 100), styleMask::borderless);
    ASSERT_TRUE(window->setFrameAutosaveName("Far Away"));
    window->orderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed(); }, 60s));
    auto screen = window->screen()->geometry();
    EXPECT_TRUE(screen.contains(window->geometry())) << window->geometry().x() << "," << window->geometry().y();
}

}}
}
