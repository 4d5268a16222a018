#include "Tavro/UI/Component/Component.DropView.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/OpenPanel.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/Process.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/Application/PreferencesTestSupport.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/Extension/Extension.AppKit.hpp"
#include "Tavro/UI/View/View.OutputDirectory.hpp"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPropertyAnimation>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Paths = std::vector<fs::path>;
using platform::ui::Cursor;

class Importer : public platform::ui::Responder {
public:
    Importer()
    {
        addAction("importMedia:", [this](QObject*) { ++actions; });
    }
    int actions = 0;
};

TEST(DropViewGeometry, TheOvalGrowsAndTheLogoRises)
{
    struct Case {
        QRectF bounds;
        double s;
        double p;
        QRectF oval;
        QRectF logo;
    };
    for (auto const& test : { Case { QRectF(0, 0, 150, 50), 0, 0, QRectF(7.5, 2.5, 135, 45), QRectF(39, 25.9, 72, 72) },
             Case { QRectF(0, 0, 150, 50), 1, 1, QRectF(0, 0, 150, 50), QRectF(39, 17.6, 72, 72) } }) {
        auto made = DropView::geometry(test.bounds, test.s, test.p);
        EXPECT_NEAR(made.oval.x(), test.oval.x(), 1e-9);
        EXPECT_NEAR(made.oval.y(), test.oval.y(), 1e-9);
        EXPECT_NEAR(made.oval.width(), test.oval.width(), 1e-9);
        EXPECT_NEAR(made.oval.height(), test.oval.height(), 1e-9);
        EXPECT_NEAR(made.logo.x(), test.logo.x(), 1e-9);
        EXPECT_NEAR(made.logo.y(), test.logo.y(), 1e-9);
        EXPECT_EQ(made.logo.size(), test.logo.size());
    }
}

TEST(DropViewGeometry, TheCursorFollowsTheWholeInteraction)
{
    EXPECT_EQ(DropView::cursor(DropView::mouse), Cursor::pointingHand());
    EXPECT_EQ(DropView::cursor(DropView::mouse | DropView::dragValid), Cursor::dragCopy());
    EXPECT_EQ(DropView::cursor(DropView::mouse | DropView::dragInvalid), Cursor::operationNotAllowed());
    for (int other : { 0, int(DropView::dragValid), int(DropView::dragInvalid), DropView::mouse | DropView::dragValid | DropView::dragInvalid })
        EXPECT_EQ(DropView::cursor(other), std::nullopt) << other;
}

class DropViewTest : public test::PreferencesTest {
protected:
    DropViewTest()
    {
        support::WidgetApplication::application();
        registerResources();
        registerStoryboards();
    }

    void SetUp() override
    {
        PreferencesTest::SetUp();
        window = platform::ui::Window::make<platform::ui::Window>(QRect(0, 0, 150, 50), platform::ui::styleMask::borderless);
        view = new DropView;
        window->setContentView(view);
        view->resize(150, 50);
        view->setAction("importMedia:");
        view->setTarget(&importer);
        window->orderFront(nullptr);
        AnimationContext::setRecorder(*window, [this](const AnimationContext::Record& record) { records.push_back(record); });
    }

    void TearDown() override
    {
        AnimationContext::setRecorder(*window, nullptr);
        CursorOverride::setDefaultCursor(std::nullopt);
        Cursor::restoreSystem();
        for (auto const& open : platform::ui::Application::shared().windows())
            open->close();
        PreferencesTest::TearDown();
    }

    void pointAt(QPoint inView)
    {
        QPoint global = window->geometry().topLeft() + view->mapTo(window.get(), inView);
        window->setPointerSource([global] { return global; });
        view->mouseMoved(platform::ui::TrackingEvent {});
    }

    static std::unique_ptr<QMimeData> files(const Paths& paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (auto const& path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        data->setUrls(urls);
        return data;
    }

    fs::path file(const std::string& name, const std::string& text = "x")
    {
        fs::path made = fs::path(tree.path()) / name;
        fs::create_directories(made.parent_path());
        std::ofstream(made) << text;
        return made;
    }

    Importer importer;
    std::shared_ptr<platform::ui::Window> window;
    DropView* view = nullptr;
    std::vector<AnimationContext::Record> records;
    support::TemporaryDirectory tree;
};

TEST_F(DropViewTest, AtRestItPaintsTheOvalWithItsCrescentAndShadow)
{
    EXPECT_EQ(view->sizeHint(), QSize(150, 50));
    QImage image(150, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(148, 48)), 0);
    // The crescent along the top, light grey with almost no shadow there.
    auto light = image.pixel(75, 3);
    EXPECT_GT(qRed(light), 0x90);
    // Below it the dark grey under the shadow's share at that height.
    double const share = 0.2 * (20.5 - 2.5) / 45;
    int const expected = int(0x55 * (1 - share) + 0.5);
    auto dark = image.pixel(20, 20);
    EXPECT_NEAR(qRed(dark), expected, 4);
    EXPECT_NEAR(qGreen(dark), expected, 4);
    EXPECT_NEAR(qBlue(dark), expected, 4);
    EXPECT_EQ(qAlpha(dark), 255);

    view->resize(15, 50);
    QImage narrow(15, 50, QImage::Format_ARGB32_Premultiplied);
    narrow.fill(Qt::transparent);
    view->render(&narrow, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < narrow.height(); ++y) {
        for (int x = 0; x < narrow.width(); ++x)
            ASSERT_EQ(narrow.pixel(x, y), 0u) << x << "," << y;
    }
}

TEST_F(DropViewTest, ScreenshotsAtRestHoveredAndDragging)
{
    view->resize(300, 100);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*view, "rest")));
    view->setSizeFactor(1);
    view->setPelkoFactor(1);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*view, "hovered")));
    auto valid = files({ file("folder/one.gif").parent_path() });
    auto invalid = files({ file("deep/inner/two.gif").parent_path().parent_path() });
    for (auto const& [data, state] : { std::pair { valid.get(), "draggingValid" }, std::pair { invalid.get(), "draggingInvalid" } }) {
        QDropEvent event(QPointF(150, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        view->draggingEntered(platform::ui::DraggingInfo(event, view));
        EXPECT_TRUE(QFile::exists(support::writeScreenshot(*view, state)));
        view->draggingExited();
    }
}

TEST_F(DropViewTest, ThePointerOverTheOvalGrowsItAndShowsTheHand)
{
    EXPECT_NE(view->trackingArea(), nullptr);
    pointAt(QPoint(75, 25));
    EXPECT_EQ(view->interaction(), DropView::mouse);
    EXPECT_EQ(CursorOverride::defaultCursor(), Cursor::pointingHand());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].property, "sizeFactor");
    EXPECT_EQ(records[0].end.toDouble(), 1.0);
    EXPECT_EQ(records[0].duration, 0.15);
    EXPECT_EQ(records[1].property, "pelkoFactor");
    EXPECT_EQ(records[1].end.toDouble(), 1.0);
    EXPECT_EQ(records[1].duration, 0.3);
    auto const easeOut = easingCurve(motari::TimingFunction::easeOut());
    EXPECT_EQ(records[0].curve, easeOut);

    // Half-way, the pointer leaves: the shrink starts where the growth got to.
    records[0].animation->setCurrentTime(75);
    double const halfWay = view->sizeFactor();
    EXPECT_GT(halfWay, 0.0);
    pointAt(QPoint(3, 3));
    EXPECT_EQ(view->interaction(), 0);
    EXPECT_EQ(CursorOverride::defaultCursor(), std::nullopt);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2].start.toDouble(), halfWay);
    EXPECT_EQ(records[2].end.toDouble(), 0.0);

    // The same place again changes nothing.
    pointAt(QPoint(3, 3));
    EXPECT_EQ(records.size(), 4u);
}

TEST_F(DropViewTest, DragsAreTakenOnlyWhenSomethingCanBeImported)
{
    auto gifs = file("folder/one.gif");
    auto deep = file("deep/inner/two.gif");
    fs::create_directories(fs::path(tree.path()) / "empty");
    pointAt(QPoint(75, 25));
    auto info = [&](const QMimeData& data) {
        return QDropEvent(QPointF(75, 25), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    };

    auto valid = files({ gifs.parent_path() });
    auto validEvent = info(*valid);
    EXPECT_EQ(view->draggingEntered(platform::ui::DraggingInfo(validEvent, view)), platform::ui::dragOperation::privateOperation);
    EXPECT_EQ(view->interaction(), DropView::mouse | DropView::dragValid);
    EXPECT_EQ(CursorOverride::defaultCursor(), Cursor::dragCopy());
    EXPECT_TRUE(view->performDragOperation(platform::ui::DraggingInfo(validEvent, view)));
    ASSERT_TRUE(support::pumpUntil([&] { return !view->isDelivering(); }, 60s));
    EXPECT_EQ(importer.actions, 1);
    EXPECT_EQ(view->urls(), Paths { gifs });
    view->draggingEnded(platform::ui::DraggingInfo(validEvent, view));
    EXPECT_EQ(view->interaction(), DropView::mouse);

    auto invalid = files({ fs::path(tree.path()) / "deep" });
    auto invalidEvent = info(*invalid);
    EXPECT_EQ(view->draggingEntered(platform::ui::DraggingInfo(invalidEvent, view)), platform::ui::dragOperation::none);
    EXPECT_EQ(view->interaction(), DropView::mouse | DropView::dragInvalid);
    EXPECT_EQ(CursorOverride::defaultCursor(), Cursor::operationNotAllowed());
    view->draggingExited();
    EXPECT_EQ(view->interaction(), DropView::mouse);

    auto two = files({ file("b.png"), file("a.png") });
    auto twoEvent = info(*two);
    view->draggingEntered(platform::ui::DraggingInfo(twoEvent, view));
    EXPECT_TRUE(view->performDragOperation(platform::ui::DraggingInfo(twoEvent, view)));
    ASSERT_TRUE(support::pumpUntil([&] { return !view->isDelivering(); }, 60s));
    EXPECT_EQ(importer.actions, 2);
    EXPECT_EQ(view->urls(), (Paths { fs::path(tree.path()) / "b.png", fs::path(tree.path()) / "a.png" }));
    view->draggingExited();

    // A drop that comes to nothing is refused and sends nothing.
    auto empty = files({ fs::path(tree.path()) / "empty" });
    auto emptyEvent = info(*empty);
    view->draggingEntered(platform::ui::DraggingInfo(emptyEvent, view));
    EXPECT_FALSE(view->performDragOperation(platform::ui::DraggingInfo(emptyEvent, view)));
    EXPECT_EQ(importer.actions, 2);
    EXPECT_EQ(view->urls().size(), 2u);
    (void)deep;
}

// A drag keeps the answers about its files until it leaves: entering again looks anew.
TEST_F(DropViewTest, ADragLooksAtItsFilesAgainOnlyAfterLeaving)
{
    fs::path const movie = fs::path(tree.path()) / "clip" / "m.mp4";
    fs::create_directories(movie.parent_path());
    ASSERT_TRUE(support::ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=64x64:rate=10:duration=0.5", "-c:v", "mpeg4", movie.string() }));
    pointAt(QPoint(75, 25));
    auto data = files({ movie.parent_path() });
    QDropEvent event(QPointF(75, 25), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    auto const disguise = [&] {
        struct stat before {};
        ASSERT_EQ(::stat(movie.c_str(), &before), 0);
        std::ofstream(movie, std::ios::binary | std::ios::trunc) << std::string(std::size_t(before.st_size), '\0');
        timespec const times[2] = { before.st_atim, before.st_mtim };
        ASSERT_EQ(::utimensat(AT_FDCWD, movie.c_str(), times, 0), 0);
    };

    // Only FFmpeg can tell a movie: valid at once, and still valid when its probe ends.
    EXPECT_EQ(view->draggingEntered(platform::ui::DraggingInfo(event, view)), platform::ui::dragOperation::privateOperation);
    EXPECT_TRUE(view->isProbing());
    ASSERT_TRUE(support::pumpUntil([&] { return !view->isProbing(); }, 60s));
    EXPECT_EQ(view->interaction(), DropView::mouse | DropView::dragValid);
    disguise();
    // Still the same drag: the drop takes the file it was shown as valid.
    EXPECT_TRUE(view->performDragOperation(platform::ui::DraggingInfo(event, view)));
    ASSERT_TRUE(support::pumpUntil([&] { return !view->isDelivering(); }, 60s));
    EXPECT_EQ(view->urls(), Paths { movie });
    view->draggingEnded(platform::ui::DraggingInfo(event, view));

    // A new drag looks again, and the probe corrects the first guess.
    EXPECT_EQ(view->draggingEntered(platform::ui::DraggingInfo(event, view)), platform::ui::dragOperation::privateOperation);
    ASSERT_TRUE(support::pumpUntil([&] { return !view->isProbing(); }, 60s));
    EXPECT_EQ(view->interaction(), DropView::mouse | DropView::dragInvalid);
    EXPECT_EQ(view->draggingUpdated(platform::ui::DraggingInfo(event, view)), platform::ui::dragOperation::none);
    view->draggingExited();
}

// Two hundred files only FFmpeg can judge, none readable: the probes run on their own
// queue while the main thread keeps answering, and the highlight turns to refusal
// when they are done.
TEST_F(DropViewTest, ProbingAFolderOfUnreadableFilesLeavesTheMainThreadFree)
{
    fs::path const folder = fs::path(tree.path()) / "unreadable";
    for (int index = 0; index < 200; ++index)
        file("unreadable/clip" + std::to_string(index) + ".mov", std::string(4096, char('a' + index % 26)));
    pointAt(QPoint(75, 25));
    auto data = files({ folder });
    QDropEvent event(QPointF(75, 25), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);

    // A heartbeat on the main thread, every 10 ms while the probes run.
    int beats = 0;
    QElapsedTimer sinceBeat;
    qint64 latest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (beats > 0)
            latest = std::max(latest, sinceBeat.elapsed());
        sinceBeat.restart();
        ++beats;
    });
    heartbeat.start();
    EXPECT_EQ(view->draggingEntered(platform::ui::DraggingInfo(event, view)), platform::ui::dragOperation::privateOperation)
        << "answered at once, before any file is opened";
    EXPECT_TRUE(view->isProbing());
    int const beatsBefore = beats;
    ASSERT_TRUE(support::pumpUntil([&] { return !view->isProbing(); }, 60s));
    heartbeat.stop();
    EXPECT_EQ(view->interaction(), DropView::mouse | DropView::dragInvalid);
    EXPECT_GT(beats, beatsBefore) << "the main thread went on while FFmpeg probed";
    // For people to read; the machine's load decides it, so it is no verdict.
    RecordProperty("LatestHeartbeatMilliseconds", std::to_string(latest));
    view->draggingExited();
}

TEST_F(DropViewTest, AClickAsksForAnOutputFolderFirstThenOpensThePanel)
{
    auto press = [&](QPoint at) {
        pointAt(at);
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    auto dialogOpen = [] {
        for (auto const& open : platform::ui::Application::shared().windows()) {
            if (std::dynamic_pointer_cast<OutputDirectoryWindowController>(open->windowController()) && open->isVisible())
                return true;
        }
        return false;
    };
    press(QPoint(75, 25));
    EXPECT_TRUE(dialogOpen());
    EXPECT_EQ(importer.actions, 0);

    Preferences::general().outputDirectoryURL->set(fs::path(tree.path()));
    bool panelShown = false;
    platform::foundation::MainQueue::async([&] {
        if (auto* panel = platform::ui::OpenPanel::shown()) {
            panelShown = true;
            panel->cancel();
        }
    });
    press(QPoint(75, 25));
    EXPECT_TRUE(panelShown);
    EXPECT_EQ(importer.actions, 0);
    EXPECT_TRUE(view->urls().empty());

    // Outside the oval a click opens nothing (a panel would wait for an answer here).
    press(QPoint(1, 1));
    EXPECT_EQ(view->interaction(), 0);
    EXPECT_EQ(importer.actions, 0);
}

}}
}
