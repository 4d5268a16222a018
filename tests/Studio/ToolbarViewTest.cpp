// The reactive headers name parameters `signals`: they come before any Qt header.
#include "EditorSceneFixture.hpp"

#include "Studio/Output/Player.hpp"
#include "Studio/UI/Action/CropTimelineAction.hpp"
#include "Studio/UI/Action/CutTimelineAction.hpp"
#include "Studio/UI/Action/DuplicateTimelineAction.hpp"
#include "Studio/UI/Action/RemoveTimelineAction.hpp"
#include "Studio/UI/Action/SelectTimelineAction.hpp"
#include "Studio/UI/View/Toolbar/ToolbarView.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/MenuItem.hpp"

#include "Studio/UI/Component/Color.hpp"
#include "Studio/UI/View/Workspace/PlayerView.hpp"

#include "Support/Compositor.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <QUndoStack>

#include <chrono>
#include <vector>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::ui::ControlState;
using studioTest::EditorScene;

class ToolbarViewTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        support::WidgetTest::SetUp();
        if (!scene.composition)
            GTEST_SKIP() << "the ffmpeg CLI could not make the movie";
    }

    ToolbarView& toolbar() const { return *scene.toolbar; }
    // Selection, blade and crop: each button's state and whether it can be pressed.
    struct Tools {
        ControlState select, blade, crop;
        bool selectEnabled, bladeEnabled, cropEnabled;
        friend bool operator==(const Tools&, const Tools&) = default;
    };
    Tools tools() const
    {
        return {toolbar().selectToolButton()->state(), toolbar().bladeToolButton()->state(), toolbar().cropToolButton()->state(),
            toolbar().selectToolButton()->isEnabled(), toolbar().bladeToolButton()->isEnabled(), toolbar().cropToolButton()->isEnabled()};
    }
    // The tool in use stays enabled: it reads as checked, not as unavailable.
    static constexpr Tools selecting {ControlState::on, ControlState::off, ControlState::off, true, true, true};
    static constexpr Tools cutting {ControlState::off, ControlState::on, ControlState::off, true, true, true};
    static constexpr Tools cropping {ControlState::off, ControlState::off, ControlState::on, true, true, true};
    bool playing() const { return !toolbar().playView()->isHidden() && toolbar().editView()->isHidden(); }
    bool editing() const { return toolbar().playView()->isHidden() && !toolbar().editView()->isHidden(); }
    void press(QWidget* button) const { QTest::mouseClick(button, Qt::LeftButton); }

    EditorScene scene;
};

TEST_F(ToolbarViewTest, TheToolsActAsOneGroupOverTheKeyAction)
{
    EXPECT_EQ(tools(), selecting);
    EXPECT_TRUE(playing());
    EXPECT_EQ(toolbar().palette().color(QPalette::Window), QColor(51, 51, 51));
    EXPECT_TRUE(toolbar().autoFillBackground());

    press(toolbar().cropToolButton());
    EXPECT_EQ(scene.interaction()->keyAction(), scene.interaction()->crop());
    EXPECT_EQ(tools(), cropping);
    EXPECT_TRUE(editing());
    EXPECT_EQ(scene.workspace->state(), WorkspaceView::State::edit);

    // Reset and Done reach the crop tool.
    scene.selector()->setSelection(petrin::Rect::make(20, 20, 100.4, 80));
    press(toolbar().editResetButton());
    EXPECT_EQ(scene.selector()->selection(), petrin::Rect::make(0, 0, 640, 480));
    EXPECT_TRUE(editing());
    scene.selector()->setSelection(petrin::Rect::make(20, 20, 100.4, 80));
    press(toolbar().editDoneButton());
    EXPECT_EQ(scene.composition->crop(), petrin::Rect::make(20, 20, 100, 80));
    EXPECT_EQ(scene.window->undoStack()->undoText().toStdString(), "Crop");
    EXPECT_EQ(tools(), selecting);
    EXPECT_TRUE(playing());

    // Pressing a tool in use changes nothing, however it is pressed.
    press(toolbar().selectToolButton());
    EXPECT_EQ(tools(), selecting);
    EXPECT_EQ(scene.interaction()->keyAction(), scene.interaction()->select());
    toolbar().selectToolButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(tools(), selecting);
    EXPECT_EQ(scene.interaction()->keyAction(), scene.interaction()->select());
    press(toolbar().bladeToolButton());
    EXPECT_EQ(tools(), cutting);
    press(toolbar().bladeToolButton());
    EXPECT_EQ(tools(), cutting);
    EXPECT_EQ(scene.interaction()->keyAction(), scene.interaction()->cut());

    // Tools chosen from the menu show the same way.
    const struct {
        const char* command;
        Tools tools;
    } commands[] = {{"selectCropTool:", cropping}, {"selectSelectionTool:", selecting}, {"selectBladeTool:", cutting}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.command);
        EXPECT_TRUE(platform::ui::Application::shared().sendAction(QString::fromLatin1(command.command), scene.timeline, nullptr));
        EXPECT_EQ(tools(), command.tools);
        EXPECT_EQ(editing(), command.tools == cropping);
    }
}

// Drawn by the style in use, the tool in use looks neither like the others nor like
// the same button disabled.
TEST_F(ToolbarViewTest, TheToolInUseLooksCheckedNotDisabled)
{
    auto* select = toolbar().selectToolButton();
    scene.window->resize(900, 700);
    ASSERT_TRUE(support::pumpUntil([&] { return select->isVisible() && select->width() > 0; }, 60s));
    const QImage inUse = select->grab().toImage();
    scene.timeline->selectBladeTool(nullptr);
    ASSERT_EQ(select->state(), ControlState::off);
    const QImage free = select->grab().toImage();
    scene.timeline->selectSelectionTool(nullptr);
    select->setEnabled(false);
    const QImage disabled = select->grab().toImage();
    select->setEnabled(true);
    EXPECT_NE(inUse, free);
    EXPECT_NE(inUse, disabled);
}

TEST_F(ToolbarViewTest, DuplicateAndDeleteFollowTheSelectionAndRecordTheirSteps)
{
    auto* duplicate = toolbar().duplicateButton();
    auto* remove = toolbar().deleteButton();
    EXPECT_FALSE(duplicate->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    auto& undoStack = *scene.window->undoStack();

    const auto track = scene.composition->tracks().front();
    scene.timeline->setSelection({track});
    ASSERT_TRUE(support::pumpUntil([&] { return duplicate->isEnabled(); }, 60s));
    EXPECT_FALSE(remove->isEnabled()) << "the only track stays";
    press(duplicate);
    ASSERT_EQ(scene.composition->tracks().size(), 2u);
    EXPECT_EQ(undoStack.undoText().toStdString(), "Duplicate");
    ASSERT_TRUE(support::pumpUntil([&] { return remove->isEnabled(); }, 60s));
    press(remove);
    EXPECT_EQ(scene.composition->tracks().size(), 1u);
    EXPECT_EQ(undoStack.count(), 2);
    EXPECT_EQ(undoStack.undoText().toStdString(), "Remove");
    ASSERT_TRUE(support::pumpUntil([&] { return !remove->isEnabled(); }, 60s));
    EXPECT_FALSE(duplicate->isEnabled()) << "the removed track left the selection";
}

TEST_F(ToolbarViewTest, WithoutATimelineTheControlsKeepTheirStates)
{
    toolbar().setTimeline(nullptr);
    EXPECT_EQ(toolbar().timeline(), nullptr);
    scene.timeline->selectCropTool(nullptr);
    EXPECT_EQ(tools(), selecting);
    EXPECT_TRUE(playing());
    // A press no longer reaches an action.
    toolbar().bladeToolButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(scene.interaction()->keyAction(), scene.interaction()->crop());

    // Bound again, they follow at once.
    toolbar().setTimeline(scene.timeline);
    EXPECT_EQ(tools(), cropping);
    EXPECT_TRUE(editing());
}

TEST_F(ToolbarViewTest, ThePlaybackCommandsAndTheirItems)
{
    const auto player = scene.workspace->player();
    EXPECT_EQ(toolbar().player(), player);
    platform::ui::MenuItem playback(QStringLiteral("Playback"), QStringLiteral("togglePlayback:"));
    platform::ui::MenuItem looping(QStringLiteral("Loop"), QStringLiteral("toggleLooping:"));
    platform::ui::MenuItem other(QStringLiteral("Other"), QStringLiteral("copy:"));
    EXPECT_EQ(toolbar().validate(&playback), true);
    EXPECT_EQ(playback.text(), QStringLiteral("Play"));
    EXPECT_EQ(toolbar().validate(&looping), true);
    EXPECT_EQ(looping.state(), ControlState::off);
    EXPECT_EQ(toolbar().validate(&other), true);
    EXPECT_EQ(other.text(), QStringLiteral("Other"));

    EXPECT_TRUE(toolbar().tryToPerform(QStringLiteral("togglePlayback:"), &playback));
    // The composition's late updates rebuild the player's item on their own thread,
    // pausing around the rebuild and playing on: playing is waited for, not sampled.
    EXPECT_TRUE(support::pumpUntil([&] { return player->isPlaying(); }, 60s));
    EXPECT_EQ(toolbar().validate(&playback), true);
    EXPECT_EQ(playback.text(), QStringLiteral("Pause"));
    EXPECT_TRUE(support::pumpUntil([&] { return toolbar().playbackControlView()->playbackButton()->state() == ControlState::on; }, 60s));
    toolbar().tryToPerform(QStringLiteral("togglePlayback:"), &playback);
    EXPECT_FALSE(player->isPlaying());

    toolbar().tryToPerform(QStringLiteral("toggleLooping:"), &looping);
    EXPECT_TRUE(player->isLooping());
    toolbar().validate(&looping);
    EXPECT_EQ(looping.state(), ControlState::on);
    EXPECT_TRUE(support::pumpUntil([&] { return toolbar().playbackControlView()->repeatButton()->state() == ControlState::on; }, 60s));
    toolbar().tryToPerform(QStringLiteral("toggleLooping:"), &looping);
    EXPECT_FALSE(player->isLooping());

    // Without a player: "Play", enabled, and the commands do nothing.
    toolbar().setPlayer(nullptr);
    EXPECT_EQ(toolbar().validate(&playback), true);
    EXPECT_EQ(playback.text(), QStringLiteral("Play"));
    toolbar().tryToPerform(QStringLiteral("togglePlayback:"), &playback);
    toolbar().tryToPerform(QStringLiteral("toggleLooping:"), &looping);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isLooping());
}

TEST_F(ToolbarViewTest, APlayerBeforeThePlaybackControlsIsDropped)
{
    ToolbarView bare;
    bare.setPlayer(scene.workspace->player());
    EXPECT_EQ(bare.player(), nullptr);
    bare.setPlaybackControlView(PlaybackControlView::buildDefault(&bare));
    EXPECT_EQ(bare.player(), nullptr);
    // Controls missing from the toolbar are skipped.
    bare.setTimeline(scene.timeline);
    EXPECT_EQ(bare.timeline(), scene.timeline);
}

}}
}

// ---- Screenshots

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

class ToolbarScreenshotTest : public support::WindowManagerTest { };

TEST_F(ToolbarScreenshotTest, ShowsTheToolbarPlayingPausedAndCroppingAndTheOverlayAfterReset)
{
    EditorScene scene;
    if (!scene.composition)
        GTEST_SKIP() << "the ffmpeg CLI could not make the movie";
    auto& toolbar = *scene.toolbar;
    const auto player = scene.workspace->player();
    player->time().setPlayback(1.0);
    // Frame 10 is red 200, green 128 from edge to edge.
    const auto videoShows = [&] {
        return support::pumpUntil([&] {
            const QImage image = scene.workspace->playerView()->grab().toImage();
            const QColor colour = image.pixelColor(image.width() / 2, image.height() / 2);
            return std::abs(colour.red() - 200) <= 8 && std::abs(colour.green() - 128) <= 8;
        }, 60s);
    };
    ASSERT_TRUE(videoShows());

    support::writeScreenshot(toolbar, QStringLiteral("toolbar paused"));
    const QImage paused = toolbar.grab().toImage();
    EXPECT_EQ(paused.pixelColor(2, 2), QColor(51, 51, 51)) << "the background";
    support::writeRootScreenshot(QStringLiteral("window paused"));

    player->play();
    ASSERT_TRUE(support::pumpUntil([&] { return toolbar.playbackControlView()->playbackButton()->state() == ControlState::on; }, 60s));
    support::writeScreenshot(toolbar, QStringLiteral("toolbar playing"));
    player->pause();
    ASSERT_TRUE(support::pumpUntil([&] { return toolbar.playbackControlView()->playbackButton()->state() == ControlState::off; }, 60s));

    QTest::mouseClick(toolbar.cropToolButton(), Qt::LeftButton);
    ASSERT_EQ(scene.workspace->state(), WorkspaceView::State::edit);
    support::writeScreenshot(toolbar, QStringLiteral("toolbar cropping"));
    scene.selector()->setSelection(petrin::Rect::make(120, 90, 300, 200));
    QTest::mouseClick(toolbar.editResetButton(), Qt::LeftButton);
    ASSERT_EQ(scene.selector()->selection(), petrin::Rect::make(0, 0, 640, 480));
    ASSERT_TRUE(videoShows());
    support::writeScreenshot(*scene.workspace, QStringLiteral("workspace after reset"));
    // The crop overlay's border runs along the whole frame, just outside the video.
    const QImage workspace = scene.workspace->grab().toImage();
    EXPECT_EQ(workspace.pixelColor(2, 2), Color::darkGrey()) << "the margin";

    // On the screen, with and without a compositing manager: the video's middle shows.
    auto* video = scene.workspace->playerView();
    const QPoint middle = video->mapToGlobal(QPoint(video->width() / 2, video->height() / 2));
    const auto screenShows = [&] {
        const QColor colour = QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(middle);
        return std::abs(colour.red() - 200) <= 8 && std::abs(colour.green() - 128) <= 8;
    };
    EXPECT_TRUE(support::pumpUntil(screenShows, 60s));
    support::writeRootScreenshot(QStringLiteral("window cropping"));
    support::Compositor compositor;
    if (compositor.started()) {
        scene.window->contentView()->update();
        EXPECT_TRUE(support::pumpUntil(screenShows, 60s));
        support::writeRootScreenshot(QStringLiteral("window cropping composited"));
    }
}

}}
}
