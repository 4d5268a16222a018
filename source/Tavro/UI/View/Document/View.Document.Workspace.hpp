#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"

#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/ViewController.hpp"
// The workspace view holds guarded pointers to these, which need them complete.
#include "Studio/UI/View/Workspace/EditorView.hpp"
#include "Studio/UI/View/Workspace/PlayerView.hpp"
#include "Studio/UI/View/Workspace/WorkspaceView.hpp"
#include "Tavro/Accessory/Factory.hpp"

#include <any>
#include <memory>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// The editor's workspace pane: gives its workspace view's player the composition it is
// handed and offers that player's playback time as the pane's time. Built by the
// "document" storyboard under its class name. Main thread only.
class WorkspaceViewController : public platform::ui::ViewController, public DocumentStoryboardController {
    Q_OBJECT

public:
    platform::ui::Outlet<studio::WorkspaceView> workspaceView { this, "workspaceView" };

    // The player's stored playback time; 0 without the workspace view.
    double time() const;
    // Scrubs the player (pause, seek inside the composition, store, send); nothing
    // without the workspace view.
    void setTime(double time);
    // A new proxy on every call over the time, changing with the player's playback
    // times; bound writes reach the pane on the main thread while it lives. The
    // workspace view is required.
    std::shared_ptr<bindle::MutablePropertyProxy<WorkspaceViewController, double>> timeProperty();

    // The player shows the object when it is a composition, nothing otherwise. The
    // workspace view is required. While it shows one, a change that leaves the play
    // head past the composition's end (a faster speed, a higher frame rate, tracks
    // removed) brings the head back onto its last frame, which the player shows.
    void setRepresentedObject(std::any object) override;

protected:
    friend class platform::ui::ViewController;
    WorkspaceViewController() = default;

private:
    void keepPlayheadInside();

    bindle::AutodisposablePtr m_compositionChanges;
};

// Adds the workspace pane's scene to the "document" storyboard.
void addDocumentWorkspaceScenes(platform::ui::Storyboard& storyboard);

}
