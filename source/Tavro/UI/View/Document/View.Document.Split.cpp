#include "Tavro/UI/View/Document/View.Document.Split.hpp"

#include "Platform/Reactive/BindingTarget.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Studio/Renderer/Renderer.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Sturdel/Fatal.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"
#include "Tavro/UI/View/Document/View.Document.Panel.hpp"
#include "Tavro/UI/View/Document/View.Document.Timeline.hpp"
#include "Tavro/UI/View/Document/View.Document.Workspace.hpp"
#include "Tavro/UI/View/Document/View.Document.hpp"


#include <algorithm>
#include <cmath>
#include <utility>

namespace tavro {
namespace {

template<class Pane>
std::shared_ptr<Pane> paneOf(const std::weak_ptr<platform::ui::SplitViewItem>& item, const char* name)
{
    auto held = item.lock();
    if (!held)
        sturdel::fatal(std::string("The editor's split view item '") + name + "' is not connected.");
    auto pane = std::dynamic_pointer_cast<Pane>(held->viewController());
    if (!pane)
        sturdel::fatal(std::string("The editor's split view item '") + name + "' holds no " + Pane::staticMetaObject.className() + ".");
    return pane;
}

std::shared_ptr<QObject> makeDocumentSplit(platform::ui::Storyboard& storyboard)
{
    auto controller = platform::ui::ViewController::make<DocumentViewController>();
    auto* split = new PanelSplitView;
    split->setVertical(false);
    controller->setView(split);
    auto workspace = platform::ui::SplitViewItem::make(storyboard.instantiateControllerAs<platform::ui::ViewController>(QStringLiteral("WorkspaceViewController")));
    auto timeline = platform::ui::SplitViewItem::make(storyboard.instantiateControllerAs<platform::ui::ViewController>(QStringLiteral("TimelineViewController")));
    controller->addSplitViewItem(workspace);
    controller->addSplitViewItem(timeline);
    // The workspace takes what the window gains.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    controller->workspaceViewItem = workspace;
    controller->timelineViewItem = timeline;
    return controller;
}

}

double openingSecondLength(double secondLength)
{
    const double capped = std::isnan(secondLength) ? studio::TimelineView::maxSecondLength : std::min(secondLength, studio::TimelineView::maxSecondLength);
    return std::max(capped, studio::TimelineView::minSecondLength);
}

std::shared_ptr<WorkspaceViewController> DocumentViewController::workspaceViewController() const
{
    return paneOf<WorkspaceViewController>(workspaceViewItem, "workspaceViewItem");
}

std::shared_ptr<TimelineViewController> DocumentViewController::timelineViewController() const
{
    return paneOf<TimelineViewController>(timelineViewItem, "timelineViewItem");
}

void DocumentViewController::setRepresentedObject(std::any object)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    platform::ui::SplitViewController::setRepresentedObject(object);
    std::shared_ptr<studio::Renderer> renderer;
    if (auto* composition = std::any_cast<std::shared_ptr<studio::Composition>>(&object); composition && *composition)
        renderer = studio::Renderer::make(*composition, nullptr);
    workspaceViewController()->setRepresentedObject(object);
    timelineViewController()->setRepresentedObject(renderer ? std::any(renderer) : std::any());
}

void DocumentViewController::viewDidLoad()
{
    platform::ui::SplitViewController::viewDidLoad();
    auto workspace = workspaceViewController();
    auto timeline = timelineViewController();
    workspace->view();
    timeline->view();
    timeline->toolbarView->setPlayer(workspace->workspaceView->player());
    timeline->timelineView->setWorkspace(workspace->workspaceView.get());
    // Each binding lasts as long as its target pane. Neither feeds the other endlessly:
    // a written playhead sends no action, and a written player time comes back once.
    platform::reactive::bind(workspace->timeProperty()->bindingTarget(), timeline->timeProperty()->signal());
    platform::reactive::bind(timeline->timeProperty()->bindingTarget(), workspace->timeProperty()->signal());
}

void DocumentViewController::viewWillAppear()
{
    platform::ui::SplitViewController::viewWillAppear();
    auto document = editedDocument(*this);
    if (!document)
        return;
    std::optional<double> seekOffset;
    std::optional<double> secondLength;
    if (const auto configuration = document->configuration(); configuration && configuration->view) {
        seekOffset = configuration->view->seekOffset;
        secondLength = configuration->view->secondLength;
    }
    auto timelinePane = timelineViewController();
    auto& timeline = timelinePane->timelineView.need();

    const double time = seekOffset.value_or(0);
    workspaceViewController()->timeProperty()->setValue(time);
    timelinePane->timeProperty()->setValue(time);

    // The timeline takes only a positive finite zoom: a corrupt setting or an empty
    // composition would give it none. The fitting one needs the scroll view's width,
    // which Qt lays out only as the window shows: it is set once the view appeared.
    m_fitsOnAppearance = !secondLength;
    if (secondLength)
        timeline.setSecondLength(openingSecondLength(*secondLength));

    if (auto composition = timeline.composition()) {
        if (auto tracks = composition->tracks(); tracks.size() == 1)
            timeline.setSelection(tracks);
    }

    if (auto* window = hostWindow()) {
        if (!setFrameUsingName(*window, *document))
            window->center();
    }
}

void DocumentViewController::viewDidAppear()
{
    platform::ui::SplitViewController::viewDidAppear();
    if (!std::exchange(m_fitsOnAppearance, false))
        return;
    auto& timeline = timelineViewController()->timelineView.need();
    if (auto fitting = timeline.fittingSecondLength())
        timeline.setSecondLength(openingSecondLength(*fitting));
}

platform::ui::Responder* DocumentViewController::supplementalTarget(const QString& selector, QObject* sender)
{
    if (auto* target = platform::ui::SplitViewController::supplementalTarget(selector, sender))
        return target;
    auto timelinePane = timelineViewController();
    auto workspacePane = workspaceViewController();
    QWidget* const candidates[] = { timelinePane->timelineView.get(), timelinePane->toolbarView.get(), workspacePane->workspaceView.get() };
    for (auto* view : candidates) {
        auto* responder = dynamic_cast<platform::ui::Responder*>(view);
        if (responder && responder->respondsTo(selector))
            return responder;
    }
    return nullptr;
}

void addDocumentSplitScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("DocumentViewController", [](platform::ui::Storyboard& storyboard) { return makeDocumentSplit(storyboard); });
    addDocumentTimelineScenes(storyboard);
}

}
