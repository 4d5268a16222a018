#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Bindle/PropertyProxy.hpp"

#include "Platform/UI/SplitViewController.hpp"
#include "Tavro/Accessory/Factory.hpp"

#include <any>
#include <memory>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

class TimelineViewController;
class WorkspaceViewController;

// The editor window's content: the workspace pane above the timeline pane. It hands
// the document's composition to both (to the timeline through a renderer of its own),
// lets the toolbar drive the workspace's player, keeps the player's time and the
// playhead together, restores the document's view settings and the window's frame
// before the window shows, and offers the panes' views as targets of actions nothing
// else answers. Built by the "document" storyboard under its class name. Main thread
// only.
class DocumentViewController : public platform::ui::SplitViewController, public DocumentStoryboardController {
    Q_OBJECT

public:
    // Connected by the scene; both required.
    std::weak_ptr<platform::ui::SplitViewItem> workspaceViewItem;
    std::weak_ptr<platform::ui::SplitViewItem> timelineViewItem;

    // A new suspended renderer without cache for every composition set, the same one
    // set again included; the workspace pane gets the object as it is, the timeline
    // pane the renderer or nothing.
    void setRepresentedObject(std::any object) override;
    // The base's, then the timeline view, the toolbar view and the workspace view, the
    // first that answers `selector`.
    platform::ui::Responder* supplementalTarget(const QString& selector, QObject* sender) override;

protected:
    friend class platform::ui::ViewController;
    DocumentViewController() = default;
    // Loads both panes, gives the toolbar the workspace's player and the timeline the
    // workspace view, and binds the two panes' times both ways.
    void viewDidLoad() override;
    // The document's seek offset and zoom, the only track selected, and the saved frame
    // of the window or its centre.
    void viewWillAppear() override;
    // Without a stored zoom, the fitting one, now that the timeline has its width.
    void viewDidAppear() override;

private:
    bool m_fitsOnAppearance = false;
    std::shared_ptr<WorkspaceViewController> workspaceViewController() const;
    std::shared_ptr<TimelineViewController> timelineViewController() const;
};

// The zoom the timeline opens at: a stored or fitting one within the zoom's range, the
// largest for a value that is not a number.
double openingSecondLength(double secondLength);

// Adds the editor's split view scene to the "document" storyboard.
void addDocumentSplitScenes(platform::ui::Storyboard& storyboard);

}
