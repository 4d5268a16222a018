#pragma once

// The reactive headers name parameters `signals`: they come before any Qt header.
#include "LargeCompositionFixture.hpp"
#include "TimelineEditorFixture.hpp"

#include "Studio/Renderer/Renderer.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/View/Toolbar/ToolbarView.hpp"
#include "Studio/UI/View/Workspace/EditorView.hpp"
#include "Studio/UI/View/Workspace/PlayerView.hpp"
#include "Studio/UI/View/Workspace/WorkspaceView.hpp"
#include "Studio/Workspace/Editor/Editor.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/UI/Window.hpp"
#include "Studio/Output/Player.hpp"

#include "Support/EventLoop.hpp"

#include <chrono>
#include <memory>

namespace studioTest {

// The editor window as it is put together: the 700 × 540 workspace, centred above the
// toolbar from `buildDefault()` and the timeline in its scroll view, over a composition
// of the 640 × 480 movie (none when the movie could not be made). The timeline knows
// the workspace; the toolbar drives the timeline and shows the workspace's player.
struct EditorScene {
    static constexpr int width = 960;
    static constexpr QSize workspaceSize {700, 540};
    static constexpr int toolbarHeight = 40;
    static constexpr int timelineHeight = 200;

    explicit EditorScene(bool withComposition = true)
    {
        window = platform::ui::Window::make(QRect(20, 20, width, workspaceSize.height() + toolbarHeight + timelineHeight), platform::ui::styleMask::borderless);
        content = new QWidget;
        window->setContentView(content);
        workspace = new studio::WorkspaceView(content);
        workspace->setGeometry(QRect(QPoint((width - workspaceSize.width()) / 2, 0), workspaceSize));
        toolbar = studio::ToolbarView::buildDefault(content);
        toolbar->setGeometry(0, workspaceSize.height(), width, toolbarHeight);
        scrollView = new RecordingScrollView;
        scrollView->setParent(content);
        scrollView->setFrameShape(QFrame::NoFrame);
        scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        clipView = new studio::ClipView;
        scrollView->setContentView(clipView);
        timeline = new studio::TimelineView;
        scrollView->setDocumentView(timeline);
        scrollView->setGeometry(0, workspaceSize.height() + toolbarHeight, width, timelineHeight);
        timeline->setWorkspace(workspace);
        toolbar->setTimeline(timeline);
        toolbar->setPlayer(workspace->player());
        if (withComposition) {
            composition = largeComposition();
            if (composition) {
                workspace->setComposition(composition);
                timeline->setRenderer(studio::Renderer::make(composition));
            }
        }
        window->orderFront(nullptr);
        support::pumpUntil([&] { return window->isVisible(); }, std::chrono::seconds(60));
    }

    // The player lets go of the composition and its queues run out before the views go.
    ~EditorScene()
    {
        const auto& player = workspace->player();
        player->pause();
        player->setComposition(nullptr);
        for (int round = 0; round < 4; ++round) {
            if (auto queue = player->timeObserverQueue())
                queue->sync([] { });
            player->playbackQueue()->sync([] { });
        }
    }

    const std::shared_ptr<studio::TimelineInteraction>& interaction() const { return timeline->interaction(); }
    const std::shared_ptr<studio::Selector>& selector() const { return workspace->editor()->selector(); }

    std::shared_ptr<platform::ui::Window> window;
    QWidget* content = nullptr;
    studio::WorkspaceView* workspace = nullptr;
    studio::ToolbarView* toolbar = nullptr;
    RecordingScrollView* scrollView = nullptr;
    studio::ClipView* clipView = nullptr;
    studio::TimelineView* timeline = nullptr;
    std::shared_ptr<studio::Composition> composition;
};

}
