// The reactive headers name parameters `signals`: they come before any Qt header.
#include "EditorSceneFixture.hpp"

#include "Studio/Studio/Snapshot.hpp"
#include "Studio/UI/Action/CropTimelineAction.hpp"
#include "Studio/UI/Action/CutTimelineAction.hpp"
#include "Studio/UI/Action/SelectTimelineAction.hpp"
#include "Studio/UI/View/Toolbar/EditButton.hpp"
#include "Studio/UI/View/Workspace/CropView.hpp"
#include "Studio/UI/View/Workspace/EditorView.hpp"
#include "Studio/UI/View/Workspace/PlayerView.hpp"

#include "Support/DoubleClick.hpp"
#include "Support/OutputCapture.hpp"
#include "Support/PointerDriver.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <string>
#include <vector>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using studioTest::EditorScene;
using Rect = petrin::Rect;

const Rect wholeFrame = Rect::make(0, 0, 640, 480);

class CropTimelineActionTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        support::WidgetTest::SetUp();
        if (!scene.composition)
            GTEST_SKIP() << "the ffmpeg CLI could not make the movie";
    }

    CropTimelineAction& crop() const { return *scene.interaction()->crop(); }
    void chooseCrop() const { scene.timeline->selectCropTool(nullptr); }
    bool cropping() const { return scene.interaction()->keyAction() == scene.interaction()->crop(); }
    QUndoStack& undoStack() const { return *scene.window->undoStack(); }
    // The rectangle as the user left it, applied.
    void apply(const Rect& selection) const
    {
        chooseCrop();
        scene.selector()->setSelection(selection);
        crop().apply();
    }

    EditorScene scene;
};

TEST_F(CropTimelineActionTest, ChoosingTheToolEditsTheCropOnTheWholeFrame)
{
    EXPECT_EQ(scene.composition->crop(), std::nullopt);
    chooseCrop();
    EXPECT_EQ(scene.workspace->state(), WorkspaceView::State::edit);
    EXPECT_EQ(scene.workspace->editor()->state(), Editor::State::crop);
    EXPECT_EQ(scene.selector()->delegate().get(), static_cast<SelectorDelegate*>(&crop()));
    EXPECT_EQ(scene.selector()->selection(), wholeFrame);
    EXPECT_EQ(crop().crop(), std::nullopt);
    EXPECT_TRUE(scene.selector()->isEnabled());

    // Leaving drops the rectangle and the delegate.
    scene.timeline->selectSelectionTool(nullptr);
    EXPECT_EQ(scene.workspace->state(), WorkspaceView::State::play);
    EXPECT_EQ(scene.selector()->delegate(), nullptr);
    EXPECT_EQ(scene.selector()->selection(), std::nullopt);

    // A cropped composition starts the rectangle on its crop.
    scene.composition->setCrop(Rect::make(40, 30, 200, 100));
    chooseCrop();
    EXPECT_EQ(scene.selector()->selection(), Rect::make(40, 30, 200, 100));
    EXPECT_EQ(crop().crop(), Rect::make(40, 30, 200, 100));
}

TEST_F(CropTimelineActionTest, ApplyingStoresTheRoundedRectangleAsOneStep)
{
    const struct {
        const char* name;
        std::optional<Rect> before;
        Rect selection;
        std::optional<Rect> after;
        int steps;
    } cases[] = {
        {"corners rounded half away from zero", std::nullopt, Rect::make(10.4, 20.5, 100.2, 50.0), Rect::make(10, 21, 101, 50), 1},
        {"a flipped rectangle", std::nullopt, Rect::make(110.6, 70.5, -100.2, -50.0), Rect::make(10, 21, 101, 50), 1},
        {"the whole frame is no crop", Rect::make(0, 0, 320, 240), wholeFrame, std::nullopt, 1},
        {"the whole frame again", std::nullopt, wholeFrame, std::nullopt, 0},
        {"the crop unchanged", Rect::make(10, 21, 101, 50), Rect::make(10.2, 20.9, 101, 50), Rect::make(10, 21, 101, 50), 0},
        {"a rectangle without width", Rect::make(40, 30, 200, 100), Rect::make(10, 10, 0.4, 30), Rect::make(40, 30, 200, 100), 0},
        {"a rectangle without height", std::nullopt, Rect::make(10, 10, 30, 0.2), std::nullopt, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        scene.composition->setCrop(test.before);
        undoStack().clear();
        const auto before = scene.composition->snapshot();
        apply(test.selection);
        EXPECT_EQ(scene.composition->crop(), test.after);
        ASSERT_EQ(undoStack().count(), test.steps);
        // Done hands back to the selection tool.
        EXPECT_EQ(scene.interaction()->keyAction(), scene.interaction()->select());
        EXPECT_EQ(scene.workspace->state(), WorkspaceView::State::play);
        EXPECT_EQ(crop().crop(), std::nullopt);
        if (test.steps == 0)
            continue;
        EXPECT_EQ(undoStack().undoText().toStdString(), "Crop");
        const auto after = scene.composition->snapshot();
        undoStack().undo();
        EXPECT_FALSE(before->isMutable());
        EXPECT_EQ(scene.composition->crop(), test.before);
        undoStack().redo();
        EXPECT_FALSE(after->isMutable());
        EXPECT_EQ(scene.composition->crop(), test.after);
    }
}

// An undo made while the tool is open is the document's state from then on: Escape
// keeps it, Done records its step from it, and undo always reaches the original.
TEST_F(CropTimelineActionTest, UndoWhileTheToolIsOpenStaysInTheHistory)
{
    const Rect a = Rect::make(40, 30, 200, 100);
    const Rect b = Rect::make(100, 100, 300, 200);
    platform::display::Event escape;
    escape.keyCode = 53;
    const struct {
        const char* name;
        std::optional<Rect> done;
        std::optional<Rect> crop;
        // Escape records nothing, so the undone step stays to be redone.
        std::optional<Rect> redone;
    } cases[] = {
        {"Escape", std::nullopt, std::nullopt, a},
        {"Done with another rectangle", b, b, b},
        {"Done with the rectangle as it was", a, a, a},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        scene.composition->setCrop(std::nullopt);
        undoStack().clear();
        apply(a);
        ASSERT_EQ(scene.composition->crop(), a);
        chooseCrop();
        undoStack().undo();
        ASSERT_EQ(scene.composition->crop(), std::nullopt);
        if (test.done) {
            scene.selector()->setSelection(*test.done);
            crop().apply();
        } else {
            EXPECT_TRUE(crop().keyDown(*scene.selector(), escape));
        }
        EXPECT_FALSE(cropping());
        EXPECT_EQ(scene.composition->crop(), test.crop);
        while (undoStack().canUndo())
            undoStack().undo();
        EXPECT_EQ(scene.composition->crop(), std::nullopt) << "undo all reaches the uncropped original";
        while (undoStack().canRedo())
            undoStack().redo();
        EXPECT_EQ(scene.composition->crop(), test.redone);
    }
}

TEST_F(CropTimelineActionTest, ReturnAppliesEscapeCancelsOtherKeysPassOn)
{
    scene.composition->setCrop(Rect::make(40, 30, 200, 100));
    undoStack().clear();
    const Rect moved = Rect::make(100, 100, 300, 200);
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Rect> crop;
        bool stillCropping;
        bool reachesFocus;
    } cases[] = {
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, Rect::make(40, 30, 200, 100), true, true},
        {"Ctrl+Escape", Qt::Key_Escape, Qt::ControlModifier, Rect::make(40, 30, 200, 100), true, true},
        {"A", Qt::Key_A, Qt::NoModifier, Rect::make(40, 30, 200, 100), true, true},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, Rect::make(40, 30, 200, 100), false, false},
        {"Return", Qt::Key_Return, Qt::NoModifier, moved, false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        chooseCrop();
        scene.selector()->setSelection(moved);
        scene.timeline->setFocus();
        const auto reached = std::count(scene.scrollView->keys.begin(), scene.scrollView->keys.end(), int(test.key));
        QTest::keyClick(scene.timeline, test.key, test.modifiers);
        EXPECT_EQ(scene.composition->crop(), test.crop);
        EXPECT_EQ(cropping(), test.stillCropping);
        EXPECT_EQ(std::count(scene.scrollView->keys.begin(), scene.scrollView->keys.end(), int(test.key)) - reached, test.reachesFocus ? 1 : 0);
        EXPECT_EQ(scene.workspace->state(), test.stillCropping ? WorkspaceView::State::edit : WorkspaceView::State::play);
    }
    EXPECT_EQ(undoStack().count(), 1) << "only Return recorded a step";

    // The delegate's own answers.
    chooseCrop();
    platform::display::Event shiftReturn;
    shiftReturn.keyCode = 36;
    shiftReturn.modifierFlags = platform::display::ModifierFlag::shift;
    EXPECT_FALSE(crop().keyDown(*scene.selector(), shiftReturn));
    platform::display::Event escape;
    escape.keyCode = 53;
    EXPECT_TRUE(crop().keyDown(*scene.selector(), escape));
    EXPECT_FALSE(cropping());
}

TEST_F(CropTimelineActionTest, ResetPutsTheRectangleOnTheWholeFrameAndStays)
{
    scene.composition->setCrop(Rect::make(40, 30, 200, 100));
    undoStack().clear();
    const auto before = scene.composition->snapshot();
    chooseCrop();

    // From the toolbar's Reset button.
    scene.selector()->setSelection(Rect::make(5, 5, 50, 50));
    EditResetButton reset;
    EXPECT_FALSE(crop().perform(static_cast<QObject*>(&reset)));
    EXPECT_EQ(scene.selector()->selection(), wholeFrame);
    EXPECT_TRUE(cropping());

    // From a double click in the rectangle.
    scene.selector()->setSelection(Rect::make(5, 5, 50, 50));
    auto* cropView = scene.workspace->editorView()->cropView();
    const QPoint inside = cropView->mapFromGlobal(scene.workspace->playerView()->mapToGlobal(QPoint(30, 30)));
    support::PointerDriver pointer(*cropView);
    pointer.press(inside);
    pointer.release(inside);
    support::doubleClick(cropView, Qt::LeftButton, inside);
    EXPECT_EQ(scene.selector()->selection(), wholeFrame);
    EXPECT_TRUE(cropping());
    EXPECT_FALSE(before->isMutable()) << "the composition is untouched";
    EXPECT_EQ(undoStack().count(), 0);

    // Done applies.
    EditDoneButton done;
    EXPECT_FALSE(crop().perform(static_cast<QObject*>(&done)));
    EXPECT_EQ(scene.composition->crop(), std::nullopt);
    EXPECT_FALSE(cropping());
}

TEST_F(CropTimelineActionTest, AnotherToolFromTheToolbarDiscardsTheRectangle)
{
    scene.composition->setCrop(Rect::make(40, 30, 200, 100));
    const auto before = scene.composition->snapshot();
    chooseCrop();
    scene.selector()->setSelection(Rect::make(5, 5, 50, 50));
    // Its stack is hidden while cropping: the button is clicked as a shortcut would.
    scene.toolbar->bladeToolButton()->click();
    ASSERT_TRUE(support::pumpUntil([&] { return scene.interaction()->keyAction() == scene.interaction()->cut(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(before->isMutable());
    EXPECT_EQ(scene.workspace->state(), WorkspaceView::State::play);
    EXPECT_EQ(scene.selector()->selection(), std::nullopt);
    EXPECT_EQ(undoStack().count(), 0);
}

TEST_F(CropTimelineActionTest, DraggingTheCornerThenReturnCrops)
{
    chooseCrop();
    // In edit the video sits at scale 1 in the middle of the workspace.
    auto* player = scene.workspace->playerView();
    support::pumpUntil([&] { return player->geometry() == QRect(30, 30, 640, 480); }, std::chrono::seconds(60));
    ASSERT_EQ(player->geometry(), QRect(30, 30, 640, 480));
    auto* cropView = scene.workspace->editorView()->cropView();
    const QPoint corner = cropView->mapFromGlobal(player->mapToGlobal(QPoint(640 - 1, 480 - 1)));
    support::PointerDriver pointer(*cropView);
    pointer.press(corner);
    EXPECT_EQ(scene.selector()->interaction(), Selector::Interaction::resize);
    pointer.drag(corner + QPoint(-50, -25));
    pointer.drag(corner + QPoint(-100, -50));
    pointer.release(corner + QPoint(-100, -50));
    scene.timeline->setFocus();
    QTest::keyClick(scene.timeline, Qt::Key_Return);
    EXPECT_EQ(scene.composition->crop(), Rect::make(0, 0, 540, 430));
    EXPECT_FALSE(cropping());
}

// ---- What is logged

class CropTimelineActionLogTest : public support::WidgetTest { };

TEST_F(CropTimelineActionLogTest, MissingPartsAreLoggedAndNothingElseHappens)
{
    studioTest::EditorScene withoutComposition(false);
    auto& noComposition = *withoutComposition.interaction()->crop();
    TimelineView alone;
    auto& noWorkspace = *alone.interaction()->crop();
    platform::display::Event escape;
    escape.keyCode = 53;
    const struct {
        const char* name;
        std::function<void()> run;
        std::string line;
    } cases[] = {
        {"toggle without composition", [&] { withoutComposition.timeline->selectCropTool(nullptr); }, "Cannot toggle crop action: composition is missing.\n"},
        {"apply without workspace", [&] { noWorkspace.apply(); }, "Cannot apply crop action: workspace is missing.\n"},
        {"apply without composition", [&] { noComposition.apply(); }, "Cannot apply crop action: composition is missing.\n"},
        {"reset without workspace", [&] { noWorkspace.reset(); }, "Cannot reset crop action: workspace is missing.\n"},
        {"toggle without workspace", [&] { alone.selectCropTool(nullptr); }, "Cannot toggle crop action: workspace is missing.\n"},
        {"resign without workspace", [&] { alone.selectBladeTool(nullptr); }, "Cannot toggle crop action: workspace is missing.\n"},
        {"reset without composition", [&] { noComposition.reset(); }, "Cannot reset crop action: composition is missing.\n"},
        {"cancel without composition", [&] { EXPECT_TRUE(noComposition.keyDown(*withoutComposition.selector(), escape)); },
            "Cannot cancel crop action: composition is missing.\n"},
        {"perform without sender", [&] { EXPECT_FALSE(noComposition.perform({})); }, "Cannot perform crop action: unknown nil sender.\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(support::capturedStandardError(test.run), test.line);
    }
    // Applying without a composition still hands back to the selection tool.
    EXPECT_EQ(withoutComposition.interaction()->keyAction(), withoutComposition.interaction()->select());
    EXPECT_EQ(withoutComposition.workspace->state(), WorkspaceView::State::play);

    // Any other sender is named.
    QObject other;
    other.setObjectName("other");
    const auto line = support::capturedStandardError([&] { noComposition.perform(&other); });
    EXPECT_EQ(line.rfind("Cannot perform crop action: unknown QObject(", 0), 0u) << line;
    EXPECT_NE(line.find("\"other\""), std::string::npos) << line;
    EXPECT_EQ(support::capturedStandardError([&] { noComposition.perform(42); }), "Cannot perform crop action: unknown int sender.\n");
}

}}
}
