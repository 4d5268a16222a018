// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "EditorFixture.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/ViewNode.hpp"
#include "Platform/UI/Window.hpp"
#include "Studio/Output/Player.hpp"
#include "Studio/Studio/Snapshot.hpp"
#include "Studio/UI/Action/CutTimelineAction.hpp"
#include "Studio/UI/Action/SelectTimelineAction.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"
#include "Studio/UI/View/Workspace/WorkspaceView.hpp"
#include "Support/XvfbInput.hpp"
#include "Tavro/Application/Application.Menu.hpp"
#include "Tavro/UI/View/Document/View.Document.Split.hpp"
#include "Tavro/UI/View/Document/View.Document.Timeline.hpp"
#include "Tavro/UI/View/Document/View.Document.Workspace.hpp"
#include "Tavro/UI/View/Document/View.Document.hpp"

#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace tavrotest {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

// X keycodes (evdev + 8) of the keys the test types.
namespace key {
constexpr std::uint8_t control = 37, shift = 50, z = 52, y = 29, d = 40, w = 25, b = 56, s = 39, deleteKey = 119;
}

// The editor of one package with the application's main menu, typed at through XTest.
class EditorMenuKeysTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        platform::ui::Application::shared().setMainMenu(tavro::loadMainMenu());
    }

    void TearDown() override
    {
        if (workspace) {
            if (auto player = workspace->workspaceView->player()) {
                player->pause();
                player->setComposition(nullptr);
            }
        }
        if (window && window->isVisible())
            window->close();
        document.reset();
        workspace.reset();
        timeline.reset();
        window.reset();
        platform::ui::Application::shared().setMainMenu(nullptr);
        EditorTest::TearDown();
    }

    void openEditor()
    {
        document = open(savePackage("2024-05-01 09.30.12"));
        ASSERT_NE(document, nullptr);
        auto controllers = document->windowControllers();
        ASSERT_EQ(controllers.size(), 1u);
        window = std::dynamic_pointer_cast<platform::ui::WindowController>(controllers.front())->window();
        ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 60s));
        auto split = std::dynamic_pointer_cast<tavro::DocumentViewController>(window->contentViewController());
        ASSERT_NE(split, nullptr);
        workspace = std::dynamic_pointer_cast<tavro::WorkspaceViewController>(split->workspaceViewItem.lock()->viewController());
        timeline = std::dynamic_pointer_cast<tavro::TimelineViewController>(split->timelineViewItem.lock()->viewController());
        ASSERT_TRUE(workspace && timeline);
        ASSERT_TRUE(support::pumpUntil([&] { return !document->needsAutosave(); }, 60s));
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow() && input().inputFocus() != 0; }, 60s));
    }

    studio::TimelineView& timelineView() const { return timeline->timelineView.need(); }

    // The middle of the track view's part from `fraction` of its width, on the root window.
    QPoint onTrack(std::size_t index, double fraction = 0.5)
    {
        auto& view = timelineView();
        view.rootNode()->layoutSubtreeIfNeeded();
        const auto& trackViews = view.compositionView()->trackViews();
        EXPECT_LT(index, trackViews.size());
        const auto& node = trackViews.at(index);
        const auto frame = node->convertTo(node->bounds(), nullptr);
        const auto offset = view.rootOffset();
        const QPoint local(int(std::floor(frame.minX() + frame.width() * fraction - offset.x)), int(std::floor(frame.midY() - offset.y)));
        return view.mapToGlobal(local);
    }

    void click(QPoint root)
    {
        input().movePointer(std::int16_t(root.x()), std::int16_t(root.y()));
        input().buttonPress(1);
        input().buttonRelease(1);
        input().sync();
    }

    // Types the chord; the caller waits for what it does.
    void type(std::initializer_list<std::uint8_t> keys) { input().chord(keys); }

    support::XvfbInput& input()
    {
        if (!m_input)
            m_input = std::make_unique<support::XvfbInput>();
        return *m_input;
    }

    std::shared_ptr<tavro::Document> document;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<tavro::WorkspaceViewController> workspace;
    std::shared_ptr<tavro::TimelineViewController> timeline;

private:
    std::unique_ptr<support::XvfbInput> m_input;
};

TEST_F(EditorMenuKeysTest, TheEditorShowsTheMainMenuAndItsKeysUndoAndRedoEveryEdit)
{
    openEditor();
    auto* bar = window->mainMenuBar();
    ASSERT_NE(bar, nullptr);
    std::vector<QString> menus;
    for (auto* action : bar->actions())
        menus.push_back(action->text());
    EXPECT_EQ(menus, (std::vector<QString> { "Tavro 2", "File", "Edit", "View", "Window", "Help" }));
    platform::ui::MenuItem* undoItem = nullptr;
    for (auto* item : platform::ui::Application::shared().mainMenu()->items()[2]->submenu()->items()) {
        if (item->action() == "undo:")
            undoItem = item;
    }
    ASSERT_NE(undoItem, nullptr);
    undoItem->validate();
    EXPECT_FALSE(undoItem->isEnabled()) << "nothing to undo yet";

    auto composition = document->composition();
    ASSERT_NE(composition, nullptr);
    ASSERT_EQ(composition->tracks().size(), 1u);
    const auto original = composition->snapshot();
    const auto saved = *document->fileURL() / "Composition.plist";
    const auto before = std::filesystem::last_write_time(saved);

    // The blade from its key, a cut through the track, then the selection tool, a click
    // on the first piece, Ctrl+D to duplicate it and Delete to remove the copy.
    type({ key::b });
    ASSERT_TRUE(support::pumpUntil([&] { return timelineView().interaction()->keyAction() == timelineView().interaction()->cut(); }, 20s));
    click(onTrack(0, 0.5));
    ASSERT_TRUE(support::pumpUntil([&] { return composition->tracks().size() == 2; }, 20s));
    type({ key::s });
    ASSERT_TRUE(support::pumpUntil([&] { return timelineView().interaction()->keyAction() == timelineView().interaction()->select(); }, 20s));
    click(onTrack(0, 0.5));
    ASSERT_TRUE(support::pumpUntil([&] { return timelineView().selection().size() == 1; }, 20s));
    type({ key::control, key::d });
    ASSERT_TRUE(support::pumpUntil([&] { return composition->tracks().size() == 3; }, 20s));
    click(onTrack(1, 0.5));
    type({ key::deleteKey });
    ASSERT_TRUE(support::pumpUntil([&] { return composition->tracks().size() == 2; }, 20s));
    auto* stack = window->undoStack();
    ASSERT_EQ(stack->count(), 3);
    undoItem->validate();
    EXPECT_TRUE(undoItem->isEnabled());
    EXPECT_EQ(undoItem->text(), "Undo Remove");
    const auto edited = composition->snapshot();

    // The Edit menu opened from the bar names the step Undo would take back.
    QAction* editMenu = bar->actions().at(2);
    click(bar->mapToGlobal(bar->actionGeometry(editMenu).center()));
    auto* shownMenu = editMenu->menu<QMenu*>();
    ASSERT_TRUE(support::pumpUntil([&] { return shownMenu->isVisible() && shownMenu->windowHandle() && shownMenu->windowHandle()->isExposed(); }, 20s));
    EXPECT_EQ(undoItem->text(), "Undo Remove");
    EXPECT_TRUE(undoItem->isEnabled());
    support::pumpUntil([] { return false; }, 300ms); // lets the server draw the menu
    support::writeRootScreenshot(QStringLiteral("edit-menu-open"));
    input().chord({ 9 }); // Escape
    ASSERT_TRUE(support::pumpUntil([&] { return !shownMenu->isVisible(); }, 20s));

    for (int step = 2; step >= 0; --step) {
        type({ key::control, key::z });
        ASSERT_TRUE(support::pumpUntil([&] { return stack->index() == step; }, 20s));
    }
    EXPECT_FALSE(original->isMutable()) << "back to the recording as it was";
    undoItem->validate();
    EXPECT_FALSE(undoItem->isEnabled());

    const auto redo = [&](std::initializer_list<std::uint8_t> keys, int to) {
        type(keys);
        ASSERT_TRUE(support::pumpUntil([&] { return stack->index() == to; }, 20s));
    };
    redo({ key::control, key::shift, key::z }, 1);
    redo({ key::control, key::y }, 2);
    redo({ key::control, key::shift, key::z }, 3);
    EXPECT_FALSE(edited->isMutable()) << "forward to the edited one";

    // Ctrl+W closes the window, and the document is written as it closes.
    type({ key::control, key::w });
    ASSERT_TRUE(support::pumpUntil([&] { return !window->isVisible(); }, 20s));
    EXPECT_FALSE(document->needsAutosave());
    EXPECT_GT(std::filesystem::last_write_time(saved), before) << "the edits are in the package";
}

}}
}
