// The reactive headers name parameters `signals`: they come before any Qt header.
#include "Tavro/UI/View/Document/View.Document.Split.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/UI/SplitView.hpp"
#include "Studio/Output/Player.hpp"
#include "Studio/Renderer/Renderer.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/UI/View/Toolbar/ToolbarView.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/Document/View.Document.Panel.hpp"
#include "Tavro/UI/View/Document/View.Document.Timeline.hpp"
#include "Tavro/UI/View/Document/View.Document.Workspace.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

template<class Pane>
std::shared_ptr<Pane> paneOf(const std::weak_ptr<platform::ui::SplitViewItem>& item)
{
    auto held = item.lock();
    return held ? std::dynamic_pointer_cast<Pane>(held->viewController()) : nullptr;
}

class DocumentViewControllerTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        tavro::registerResources();
        tavro::registerStoryboards();
        split = tavro::construct<tavro::DocumentViewController>();
        workspace = paneOf<tavro::WorkspaceViewController>(split->workspaceViewItem);
        timeline = paneOf<tavro::TimelineViewController>(split->timelineViewItem);
    }
    void TearDown() override
    {
        // The player lets go of the composition and its queues run out before the views go.
        const auto& player = workspace->workspaceView->player();
        player->pause();
        player->setComposition(nullptr);
        for (int round = 0; round < 4; ++round) {
            if (auto queue = player->timeObserverQueue())
                queue->sync([] { });
            player->playbackQueue()->sync([] { });
        }
        split.reset();
        support::deleteReleasedWidgetsNow();
    }

    std::shared_ptr<tavro::DocumentViewController> split;
    std::shared_ptr<tavro::WorkspaceViewController> workspace;
    std::shared_ptr<tavro::TimelineViewController> timeline;
};

TEST_F(DocumentViewControllerTest, TheSceneStacksTheWorkspaceAboveTheTimelineAndJoinsThem)
{
    ASSERT_NE(workspace, nullptr);
    ASSERT_NE(timeline, nullptr);
    auto* view = qobject_cast<tavro::PanelSplitView*>(split->view());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isVertical());
    ASSERT_EQ(view->count(), 2);
    EXPECT_EQ(view->widget(0), workspace->view());
    EXPECT_EQ(view->widget(1), timeline->view());
    EXPECT_EQ(workspace->parent(), split);
    EXPECT_EQ(timeline->parent(), split);
    EXPECT_EQ(timeline->toolbarView->player(), workspace->workspaceView->player());
    EXPECT_EQ(timeline->timelineView->workspace(), workspace->workspaceView.get());
}

TEST_F(DocumentViewControllerTest, EveryCompositionGetsARendererOfItsOwn)
{
    auto composition = studio::Composition::make(std::nullopt, std::nullopt, std::nullopt);
    split->setRepresentedObject(composition);
    auto first = timeline->timelineView->renderer();
    split->setRepresentedObject(composition);
    auto second = timeline->timelineView->renderer();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    for (const auto& renderer : { first, second }) {
        EXPECT_EQ(renderer->composition(), composition);
        EXPECT_TRUE(renderer->isSuspended());
        EXPECT_EQ(renderer->cache(), nullptr);
    }
    EXPECT_EQ(workspace->workspaceView->player()->composition(), composition);

    // Anything else reaches the workspace as it is; the timeline gets nothing.
    split->setRepresentedObject(std::string("no composition"));
    EXPECT_EQ(timeline->timelineView->renderer(), nullptr);
    auto given = workspace->representedObject();
    ASSERT_NE(std::any_cast<std::string>(&given), nullptr);
    EXPECT_EQ(std::any_cast<std::string>(given), "no composition");
    EXPECT_EQ(workspace->workspaceView->player()->composition(), nullptr);
    split->setRepresentedObject(std::any());
    EXPECT_EQ(timeline->timelineView->renderer(), nullptr);
    EXPECT_FALSE(workspace->representedObject().has_value());
}

TEST(OpeningSecondLengthTest, StoredAndFittingZoomsAreKeptWithinTheTimelinesRange)
{
    const struct {
        double stored;
        double opened;
    } cases[] = {
        { 50, 50 }, { 0, 1.25 }, { -3, 1.25 }, { 1e9, 500 }, { 500, 500 }, { 1.25, 1.25 }, { 1, 1.25 },
        { std::nan(""), 500 }, { std::numeric_limits<double>::infinity(), 500 }, { -std::numeric_limits<double>::infinity(), 1.25 },
    };
    for (const auto& [stored, opened] : cases)
        EXPECT_EQ(tavro::openingSecondLength(stored), opened) << stored;
}

// Views that answer the selectors they are given.
template<class View>
class Answering : public View {
public:
    void answer(const QString& selector) { platform::ui::Responder::addAction(selector, [](QObject*) { }); }
};
class AnsweringWorkspace : public studio::WorkspaceView, public platform::ui::Responder {
public:
    void answer(const QString& selector) { platform::ui::Responder::addAction(selector, [](QObject*) { }); }
};

// A split controller over panes whose views answer what each case says.
class SupplementalTargetTest : public support::WidgetTest { };

TEST_F(SupplementalTargetTest, ActionsGoToTheTimelineThenTheToolbarThenTheWorkspace)
{
    enum class Target { none, timeline, toolbar, workspace };
    const struct {
        const char* selector;
        bool timeline, toolbar, workspace;
        Target expected;
    } cases[] = {
        { "onlyTimeline:", true, false, false, Target::timeline },
        { "toolbarAndWorkspace:", false, true, true, Target::toolbar },
        { "everyone:", true, true, true, Target::timeline },
        { "onlyWorkspace:", false, false, true, Target::workspace },
        // The timeline never takes a click-performing action.
        { "performClick:", true, false, true, Target::workspace },
        { "nobody:", false, false, false, Target::none },
    };
    for (const auto& entry : cases) {
        auto split = platform::ui::ViewController::make<tavro::DocumentViewController>();
        auto workspacePane = platform::ui::ViewController::make<tavro::WorkspaceViewController>();
        auto timelinePane = platform::ui::ViewController::make<tavro::TimelineViewController>();
        auto workspaceView = std::make_unique<AnsweringWorkspace>();
        auto timelineView = std::make_unique<Answering<studio::TimelineView>>();
        auto toolbarView = std::make_unique<Answering<studio::ToolbarView>>();
        workspacePane->workspaceView.connect(workspaceView.get());
        timelinePane->timelineView.connect(timelineView.get());
        timelinePane->toolbarView.connect(toolbarView.get());
        const QString selector = QString::fromLatin1(entry.selector);
        if (entry.timeline)
            timelineView->answer(selector);
        if (entry.toolbar)
            toolbarView->answer(selector);
        if (entry.workspace)
            workspaceView->answer(selector);
        auto workspaceItem = platform::ui::SplitViewItem::make(workspacePane);
        auto timelineItem = platform::ui::SplitViewItem::make(timelinePane);
        split->addSplitViewItem(workspaceItem);
        split->addSplitViewItem(timelineItem);
        split->workspaceViewItem = workspaceItem;
        split->timelineViewItem = timelineItem;

        platform::ui::Responder* expected = nullptr;
        switch (entry.expected) {
        case Target::none:
            break;
        case Target::timeline:
            expected = timelineView.get();
            break;
        case Target::toolbar:
            expected = toolbarView.get();
            break;
        case Target::workspace:
            expected = static_cast<platform::ui::Responder*>(workspaceView.get());
            break;
        }
        EXPECT_EQ(split->supplementalTarget(selector, nullptr), expected) << entry.selector;
    }
}

TEST(DocumentViewControllerDeathTest, AMissingOrForeignPaneStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            support::WidgetApplication::application();
            auto split = platform::ui::ViewController::make<tavro::DocumentViewController>();
            split->setRepresentedObject(std::any());
        },
        "split view item 'workspaceViewItem' is not connected");
    EXPECT_DEATH(
        {
            support::WidgetApplication::application();
            auto split = platform::ui::ViewController::make<tavro::DocumentViewController>();
            auto workspace = platform::ui::SplitViewItem::make(platform::ui::ViewController::make<platform::ui::ViewController>());
            split->workspaceViewItem = workspace;
            split->supplementalTarget(QStringLiteral("copy:"), nullptr);
        },
        "split view item 'timelineViewItem' is not connected");
    EXPECT_DEATH(
        {
            support::WidgetApplication::application();
            auto split = platform::ui::ViewController::make<tavro::DocumentViewController>();
            auto workspace = platform::ui::SplitViewItem::make(platform::ui::ViewController::make<platform::ui::ViewController>());
            auto timeline = platform::ui::SplitViewItem::make(platform::ui::ViewController::make<tavro::TimelineViewController>());
            split->workspaceViewItem = workspace;
            split->timelineViewItem = timeline;
            split->supplementalTarget(QStringLiteral("copy:"), nullptr);
        },
        "split view item 'workspaceViewItem' holds no tavro::WorkspaceViewController");
}

}}
