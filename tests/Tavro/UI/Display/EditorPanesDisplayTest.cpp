// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "EditorFixture.hpp"

#include "Bindle/Observe.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/MouseTracking.hpp"
#include "Platform/UI/ScrollView.hpp"
#include "Platform/UI/ViewNode.hpp"
#include "Studio/Output/Player.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"
#include "Studio/UI/View/Timeline/TimelineRulerView.hpp"
#include "Studio/UI/View/Toolbar/ExponentialSlider.hpp"
#include "Studio/UI/View/Toolbar/PlaybackControlView.hpp"
#include "Studio/UI/View/Toolbar/ToolbarScaleViewController.hpp"
#include "Support/Process.hpp"
#include "Support/ShownAt.hpp"
#include "Support/SliderKnob.hpp"
#include "Support/XvfbInput.hpp"
#include "Tavro/UI/View/Document/View.Document.Split.hpp"
#include "Tavro/UI/View/Document/View.Document.Timeline.hpp"
#include "Tavro/UI/View/Document/View.Document.Workspace.hpp"
#include "Tavro/UI/View/Document/View.Document.hpp"

#include <QScreen>
#include <QUndoStack>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace tavrotest {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Invocation = platform::foundation::DocumentBase::Invocation;

// The editor of one package opened through the document controller, shown on the X
// server, with its panes at hand.
class EditorWindowTest : public EditorTest {
protected:
    void TearDown() override
    {
        if (auto player = workspacePlayer()) {
            player->pause();
            player->setComposition(nullptr);
            for (int round = 0; round < 4; ++round) {
                if (auto queue = player->timeObserverQueue())
                    queue->sync([] { });
                player->playbackQueue()->sync([] { });
            }
        }
        if (window && window->isVisible())
            window->close();
        document.reset();
        split.reset();
        workspace.reset();
        timeline.reset();
        window.reset();
        EditorTest::TearDown();
    }

    // Opens the package and waits until its window shows and its first save (the
    // opening's zoom) has been written, so later writes are the test's.
    void openEditor(const std::filesystem::path& package)
    {
        this->package = package;
        document = open(package);
        ASSERT_NE(document, nullptr);
        auto controllers = document->windowControllers();
        ASSERT_EQ(controllers.size(), 1u);
        window = std::dynamic_pointer_cast<platform::ui::WindowController>(controllers.front())->window();
        ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 60s));
        split = std::dynamic_pointer_cast<tavro::DocumentViewController>(window->contentViewController());
        ASSERT_NE(split, nullptr);
        workspace = std::dynamic_pointer_cast<tavro::WorkspaceViewController>(split->workspaceViewItem.lock()->viewController());
        timeline = std::dynamic_pointer_cast<tavro::TimelineViewController>(split->timelineViewItem.lock()->viewController());
        ASSERT_NE(workspace, nullptr);
        ASSERT_NE(timeline, nullptr);
        document->observeInvocations([this](Invocation invocation) {
            if (invocation == Invocation::writeSafely)
                ++writes;
        });
        ASSERT_TRUE(support::pumpUntil([&] { return !document->needsAutosave(); }, 60s));
        document->queue()->sync([] { });
        writes = 0;
    }

    std::shared_ptr<studio::Player> workspacePlayer() const { return workspace ? workspace->workspaceView->player() : nullptr; }
    studio::TimelineView& timelineView() const { return timeline->timelineView.need(); }
    studio::Composition& composition() const { return *timelineView().composition(); }

    void makeKey()
    {
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));
    }

    // A press and release of the real pointer at `point` of `widget`.
    void click(QWidget& widget, QPoint point)
    {
        moveTo(widget, point);
        input().buttonPress(1);
        input().sync();
        input().buttonRelease(1);
        input().sync();
    }
    void moveTo(QWidget& widget, QPoint point)
    {
        const QPoint root = widget.mapToGlobal(point);
        input().movePointer(std::int16_t(root.x()), std::int16_t(root.y()));
        input().sync();
    }

    // The "view" part of Configuration.plist as Python's reader gives it.
    std::string storedView()
    {
        auto dumped = root() / "View.txt";
        const std::string script = "import plistlib,sys\n"
                                   "open(sys.argv[2],'w').write(repr(plistlib.load(open(sys.argv[1],'rb')).get('view')))\n";
        if (support::run({ "python3", "-c", script, (package / "Configuration.plist").string(), dumped.string() }) != 0)
            return {};
        std::ifstream text(dumped);
        return std::string((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    }
    // One number of the stored view part; none when it is not there.
    std::optional<double> storedViewValue(const std::string& key)
    {
        const auto view = storedView();
        const auto at = view.find("'" + key + "': ");
        if (at == std::string::npos)
            return std::nullopt;
        try {
            return std::stod(view.substr(at + key.size() + 4));
        } catch (...) {
            return std::nullopt;
        }
    }

    std::filesystem::path package;
    std::shared_ptr<tavro::Document> document;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<tavro::DocumentViewController> split;
    std::shared_ptr<tavro::WorkspaceViewController> workspace;
    std::shared_ptr<tavro::TimelineViewController> timeline;
    std::atomic<int> writes { 0 };

private:
    // Made on first use: the X server starts in SetUp.
    std::unique_ptr<support::XvfbInput> m_input;

protected:
    support::XvfbInput& input()
    {
        if (!m_input)
            m_input = std::make_unique<support::XvfbInput>();
        return *m_input;
    }
};

// Where Window::center() puts a frame of this size: centred across, a third down.
QPoint centredOrigin(QSize frame)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return { area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 3 };
}

bool within(QPoint a, QPoint b, int tolerance = 2)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

TEST_F(EditorWindowTest, APackageWithoutSettingsOpensCentredAtTheStartWithTheWholeCompositionInView)
{
    openEditor(savePackage("fresh"));
    EXPECT_TRUE(support::pumpUntil([&] { return within(window->frameGeometry().topLeft(), centredOrigin(window->frameGeometry().size())); }, 60s))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->frameGeometry().width() << "x"
        << window->frameGeometry().height() << " geometry " << window->geometry().x() << "," << window->geometry().y() << " centred at "
        << centredOrigin(window->frameGeometry().size()).x() << "," << centredOrigin(window->frameGeometry().size()).y();
    EXPECT_EQ(workspace->time(), 0);
    EXPECT_EQ(timeline->time(), 0);
    EXPECT_EQ(workspacePlayer()->time().playback(), 0);

    platform::ui::ScrollView* scrollView = nullptr;
    for (auto* at = timelineView().parentWidget(); at && !scrollView; at = at->parentWidget())
        scrollView = qobject_cast<platform::ui::ScrollView*>(at);
    ASSERT_NE(scrollView, nullptr);
    const double duration = composition().time().duration;
    ASSERT_GT(duration, 0);
    EXPECT_NEAR(timelineView().secondLength(), tavro::openingSecondLength((scrollView->width() - 60) / duration), 1e-9);
    // Written into the document, which saved it.
    ASSERT_TRUE(document->configuration());
    EXPECT_EQ(document->configuration()->view->secondLength, timelineView().secondLength());
    EXPECT_EQ(storedViewValue("secondLength"), timelineView().secondLength());

    EXPECT_EQ(timelineView().selection(), composition().tracks());
    ASSERT_EQ(composition().tracks().size(), 1u);
    EXPECT_EQ(timeline->toolbarView->player(), workspacePlayer());
    support::writeRootScreenshot("editor-open");
}

TEST_F(EditorWindowTest, PlaybackMovesThePlayheadWithThePlayerAndWritesNothing)
{
    openEditor(savePackage("playing"));
    makeKey();
    auto player = workspacePlayer();
    auto* button = timeline->playbackButton.get();
    ASSERT_NE(button, nullptr);
    const auto showing = [&](const std::optional<platform::ui::Image>& image) {
        return image && button->image().pixmap(QSize(16, 16)).toImage() == image->icon().pixmap(QSize(16, 16)).toImage();
    };
    ASSERT_TRUE(showing(button->playImage()));

    int seeks = 0;
    auto seekSubscription = timeline->timeProperty()->signal().observeValues([&](double) { ++seeks; });
    // Delivered on the main queue after the binding's write of the same tick.
    struct Tick {
        double player;
        double playhead;
    };
    std::vector<Tick> ticks;
    auto tickSubscription = bindle::observe(player->playbackTimeChanges(), bindle::ObservationMode::ui,
        [&](double time) { ticks.push_back({ time, timeline->time() }); });
    const auto configuration = document->configuration();

    click(*button, button->rect().center());
    ASSERT_TRUE(support::pumpUntil([&] { return player->isPlaying() && showing(button->pauseImage()); }, 60s));
    const double start = player->time().playback();
    ASSERT_TRUE(support::pumpUntil([&] { return !ticks.empty() && ticks.back().player >= start + 1.0 && ticks.size() >= 50; }, 60s))
        << ticks.size() << " ticks";
    support::writeRootScreenshot("editor-playing");
    click(*button, button->rect().center());
    ASSERT_TRUE(support::pumpUntil([&] { return player->isPaused() && showing(button->playImage()); }, 60s));
    tickSubscription->dispose();
    seekSubscription->dispose();

    EXPECT_GE(ticks.size(), 50u);
    for (const auto& tick : ticks)
        EXPECT_EQ(tick.playhead, tick.player);
    EXPECT_EQ(seeks, 0);
    EXPECT_EQ(document->configuration(), configuration);
    EXPECT_FALSE(document->needsAutosave());
    EXPECT_EQ(writes, 0);
}

TEST_F(EditorWindowTest, AClickOnTheRulerSeeksThePlayerOnceAndKeepsTheOffset)
{
    openEditor(savePackage("seeking"));
    makeKey();
    auto player = workspacePlayer();
    int seeks = 0;
    int playheadWrites = 0;
    auto seekSubscription = timeline->timeProperty()->signal().observeValues([&](double) { ++seeks; });
    auto writeSubscription = bindle::observe(player->playbackTimeChanges(), bindle::ObservationMode::ui, [&](double) { ++playheadWrites; });

    auto& view = timelineView();
    const double secondLength = view.secondLength();
    const auto ruler = view.rulerView();
    const auto rulerFrame = ruler->convertTo(ruler->bounds(), nullptr);
    const QPoint at(int(std::lround(studio::TimelineView::Metric::horizontalPad + 1.2 * secondLength)), int(rulerFrame.midY()));
    click(view, at);
    ASSERT_TRUE(support::pumpUntil([&] { return seeks >= 1 && playheadWrites >= 1; }, 60s));
    // Within a pixel: at a whole number of pixels per second the time a pixel off
    // lies on the bound, give or take the last bit.
    EXPECT_NEAR(player->time().playback(), 1.2, 1 / secondLength + 1e-9);
    EXPECT_EQ(timeline->time(), player->time().playback());

    // Saved half a second after the seek; by then any further send would have come.
    ASSERT_TRUE(support::pumpUntil([&] { return writes >= 1 && storedViewValue("seekOffset").has_value(); }, 60s)) << storedView();
    EXPECT_EQ(storedViewValue("seekOffset"), timeline->time());
    EXPECT_EQ(seeks, 1);
    EXPECT_EQ(playheadWrites, 1);
    seekSubscription->dispose();
    writeSubscription->dispose();
}

TEST_F(EditorWindowTest, TheZoomPopoverDragsTheZoomAndSavesOnceAfterwards)
{
    openEditor(savePackage("zooming"));
    makeKey();
    auto* zoom = timeline->toolbarView->zoomButton();
    ASSERT_NE(zoom, nullptr);
    click(*zoom, zoom->rect().center());
    std::shared_ptr<studio::ToolbarScaleViewController> scale;
    ASSERT_TRUE(support::pumpUntil([&] {
        for (const auto& presented : timeline->presentedViewControllers())
            scale = std::dynamic_pointer_cast<studio::ToolbarScaleViewController>(presented);
        return scale && scale->view()->isVisible() && scale->view()->window()->windowHandle() && scale->view()->window()->windowHandle()->isExposed();
    }, 60s));
    auto object = scale->representedObject();
    auto* held = std::any_cast<QPointer<studio::TimelineView>>(&object);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->data(), &timelineView());
    support::writeRootScreenshot("zoom-popover");

    // A drag of the knob through many values.
    auto* slider = scale->timelineScaleSlider();
    ASSERT_NE(slider, nullptr);
    const double before = timelineView().secondLength();
    const QPoint knob = support::knobCentre(*slider);
    // The manager may still be placing the popover, which Qt hears of late: aim once
    // the server shows it under the knob.
    QPoint knobOnScreen;
    ASSERT_TRUE(support::waitUntilShownAt(input(), *slider, knob, knobOnScreen));
    moveTo(*slider, knob);
    input().buttonPress(1);
    input().sync();
    ASSERT_TRUE(support::pumpUntil([&] { return slider->isSliderDown(); }, 60s)) << "the press missed the knob";
    // Towards the end with more room, each move waited for until the slider took it.
    const int direction = knob.x() > slider->width() / 2 ? -1 : 1;
    for (int step = 1; step <= 20; ++step) {
        const int x = knob.x() + direction * step * 4;
        if (x < 0 || x >= slider->width())
            break;
        const int position = slider->sliderPosition();
        if (step > 1 && (position == slider->minimum() || position == slider->maximum()))
            break;
        moveTo(*slider, QPoint(x, knob.y()));
        ASSERT_TRUE(support::pumpUntil([&] { return slider->sliderPosition() != position; }, 60s)) << "step " << step;
    }
    input().buttonRelease(1);
    input().sync();
    ASSERT_NE(timelineView().secondLength(), before);
    EXPECT_EQ(writes, 0);
    ASSERT_TRUE(support::pumpUntil([&] { return writes >= 1 && !document->needsAutosave(); }, 60s));
    document->queue()->sync([] { });
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(storedViewValue("secondLength"), timelineView().secondLength());

    // A click outside closes the popover; focus goes back to the timeline.
    auto* workspaceView = workspace->workspaceView.get();
    click(*workspaceView, QPoint(10, 10));
    ASSERT_TRUE(support::pumpUntil([&] { return timeline->presentedViewControllers().empty(); }, 60s));
    EXPECT_TRUE(support::pumpUntil([&] { return window->firstResponder() == &timelineView(); }, 60s))
        << (window->firstResponder() ? window->firstResponder()->metaObject()->className() : "none");
}

TEST_F(EditorWindowTest, ATrimIsUndoneAndRedoneInTheWindowAndSaved)
{
    openEditor(savePackage("trimming"));
    makeKey();
    auto& view = timelineView();
    view.setSecondLength(100);
    ASSERT_TRUE(support::pumpUntil([&] { return !document->needsAutosave(); }, 60s));
    const auto track = composition().tracks().front();
    const auto trimBefore = track->container()->trim();
    ASSERT_NEAR(composition().time().duration, 2.0, 1e-9);
    view.repaint();

    const auto handle = view.compositionView()->trackViews().front()->rightTrimHandleView();
    const auto frame = handle->convertTo(handle->bounds(), nullptr);
    const QPoint onHandle(int(std::floor(frame.midX())), int(std::floor(frame.midY())));
    moveTo(view, onHandle);
    input().buttonPress(1);
    input().sync();
    ASSERT_TRUE(support::pumpUntil([&] { return handle->isSelected(); }, 60s));
    moveTo(view, onHandle + QPoint(-1, 1));
    ASSERT_TRUE(support::pumpUntil([&] { return platform::ui::MouseTracking::isTracking(&view); }, 60s));
    moveTo(view, onHandle + QPoint(-50, 1));
    ASSERT_TRUE(support::pumpUntil([&] { return std::abs(composition().time().duration - 1.5) <= 0.02; }, 60s)) << composition().time().duration;
    input().buttonRelease(1);
    input().sync();
    ASSERT_TRUE(support::pumpUntil([&] { return !platform::ui::MouseTracking::isTracking(&view); }, 60s));
    EXPECT_NEAR(composition().time().duration, 1.5, 0.02);
    const auto trimmed = track->container()->trim();
    support::writeRootScreenshot("trimmed");

    platform::ui::MenuItem undoItem(QStringLiteral("Undo"), QStringLiteral("undo:"));
    EXPECT_EQ(window->validate(&undoItem), true);
    EXPECT_EQ(undoItem.text(), "Undo Trim");

    // Along the responder chain of the key editor window.
    QObject sender;
    EXPECT_TRUE(platform::ui::Application::shared().sendAction(QStringLiteral("undo:"), nullptr, &sender));
    EXPECT_EQ(composition().time().duration, 2.0);
    EXPECT_EQ(track->container()->trim(), trimBefore);
    EXPECT_TRUE(platform::ui::Application::shared().sendAction(QStringLiteral("redo:"), nullptr, &sender));
    EXPECT_NEAR(composition().time().duration, 1.5, 0.02);
    EXPECT_EQ(track->container()->trim(), trimmed);

    ASSERT_TRUE(support::pumpUntil([&] { return writes >= 1 && !document->needsAutosave(); }, 60s));
    document->queue()->sync([] { });
    auto readBack = persist::Document::make();
    readBack->read(package, "Document");
    ASSERT_NE(readBack->composition(), nullptr);
    ASSERT_EQ(readBack->composition()->tracks().size(), 1u);
    EXPECT_EQ(readBack->composition()->tracks().front()->container()->trim(), trimmed);
    EXPECT_NEAR(readBack->composition()->time().duration, composition().time().duration, 1e-9);
}

TEST_F(EditorWindowTest, AnActionForTheTimelineReachesItFromTheExportPopUp)
{
    openEditor(savePackage("zoom key"));
    makeKey();
    auto* popUp = timeline->exportFormatPopUpButton.get();
    popUp->setFocusPolicy(Qt::StrongFocus);
    ASSERT_TRUE(window->makeFirstResponder(popUp));
    ASSERT_TRUE(support::pumpUntil([&] { return window->firstResponder() == popUp; }, 60s));
    timelineView().setSecondLength(40);
    EXPECT_TRUE(platform::ui::Application::shared().sendAction(QStringLiteral("zoomIn:"), nullptr, nullptr));
    EXPECT_EQ(timelineView().secondLength(), 80);
}

TEST_F(EditorWindowTest, ZoomSeekAndFrameComeBackWhenTheEditorOpensAgain)
{
    auto saved = savePackage("round trip");
    openEditor(saved);
    timelineView().setSecondLength(50);
    timelineView().setTime(1.2);
    timelineView().sendAction(timelineView().action(), nullptr);
    ASSERT_EQ(workspace->time(), 1.2);
    const QRect target(120, 50, 1120, 660);
    window->setGeometry(target);
    ASSERT_TRUE(support::pumpUntil([&] { return window->geometry() == target; }, 60s))
        << window->minimumSizeHint().width() << "x" << window->minimumSizeHint().height();
    const QPoint frameOrigin = window->frameGeometry().topLeft();
    window->close();
    ASSERT_TRUE(controller->documents().empty());
    window.reset();
    split.reset();
    workspace.reset();
    timeline.reset();
    document.reset();
    support::deleteReleasedWidgetsNow();

    openEditor(saved);
    EXPECT_EQ(timelineView().secondLength(), 50);
    EXPECT_EQ(workspace->time(), 1.2);
    EXPECT_EQ(timeline->time(), 1.2);
    EXPECT_EQ(workspacePlayer()->time().playback(), 1.2);
    EXPECT_TRUE(support::pumpUntil([&] { return within(window->frameGeometry().topLeft(), frameOrigin); }, 60s))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();
    EXPECT_EQ(window->frameAutosaveName(), "DocumentWindow round trip");
}

TEST_F(EditorWindowTest, StoredZoomsOutsideTheRangeOpenWithinIt)
{
    const struct {
        double stored;
        double opened;
    } cases[] = { { 0, 1.25 }, { -3, 1.25 }, { std::nan(""), 500 }, { 1e9, 500 } };
    auto saved = savePackage("odd zoom");
    for (const auto& [stored, opened] : cases) {
        {
            auto writer = persist::Document::make();
            writer->read(saved, "Document");
            persist::Document::Configuration configuration;
            configuration.view = persist::Document::Configuration::View { stored, std::nullopt };
            writer->setConfiguration(configuration);
            // The save ends on the document's own queue.
            auto done = std::make_shared<std::atomic<bool>>(false);
            writer->save(saved, "Document", platform::foundation::SaveOperation::saveTo, [done](std::exception_ptr error) {
                EXPECT_FALSE(error);
                done->store(true);
            });
            ASSERT_TRUE(support::pumpUntil([&] { return done->load(); }, 60s));
        }
        openEditor(saved);
        EXPECT_EQ(timelineView().secondLength(), opened) << stored;
        window->close();
        window.reset();
        split.reset();
        workspace.reset();
        timeline.reset();
        document.reset();
        support::deleteReleasedWidgetsNow();
    }
}

}}
}
