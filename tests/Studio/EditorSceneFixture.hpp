#pragma once

// The reactive headers name parameters `signals`: they come before any Qt header.
#include "LargeCompositionFixture.hpp"
#include "TimelineEditorFixture.hpp"

#include "Studio/Renderer/Renderer.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/View/Workspace/WorkspaceView.hpp"
#include "Studio/Workspace/Editor/Editor.hpp"

#include "Platform/UI/Window.hpp"

#include "Support/EventLoop.hpp"

#include <chrono>
#include <memory>

namespace studioTest {

// The editor window as it is put together: the 700 × 540 workspace above the toolbar
// strip and the timeline in its scroll view, over a composition of the 640 × 480 movie
// (none when the movie could not be made). The timeline knows the workspace.
struct EditorScene {
    static constexpr QSize workspaceSize {700, 540};
    static constexpr int toolbarHeight = 40;
    static constexpr int timelineHeight = 200;

    explicit EditorScene(bool withComposition = true)
    {
        const int width = workspaceSize.width();
        window = platform::ui::Window::make(QRect(20, 20, width, workspaceSize.height() + toolbarHeight + timelineHeight), platform::ui::styleMask::borderless);
        content = new QWidget;
        window->setContentView(content);
        workspace = new studio::WorkspaceView(content);
        workspace->setGeometry(QRect(QPoint(), workspaceSize));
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

    const std::shared_ptr<studio::TimelineInteraction>& interaction() const { return timeline->interaction(); }
    const std::shared_ptr<studio::Selector>& selector() const { return workspace->editor()->selector(); }

    std::shared_ptr<platform::ui::Window> window;
    QWidget* content = nullptr;
    studio::WorkspaceView* workspace = nullptr;
    RecordingScrollView* scrollView = nullptr;
    studio::ClipView* clipView = nullptr;
    studio::TimelineView* timeline = nullptr;
    std::shared_ptr<studio::Composition> composition;
};

}
