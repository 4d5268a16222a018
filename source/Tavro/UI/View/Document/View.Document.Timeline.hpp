#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"

#include "Platform/UI/Button.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"
#include "Studio/UI/View/Toolbar/PlaybackButton.hpp"
#include "Studio/UI/View/Toolbar/ToolbarView.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Component/Component.Button.PopUp.hpp"
#include "Tavro/UI/Component/Component.ProgressIndicator.hpp"

#include <any>
#include <memory>

namespace internal {
class Progression;
}

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// The editor's timeline pane: the toolbar, the timeline in its scroll view, the
// playback button and the export controls. It hands the renderer it is given to the
// timeline, keeps the timeline's zoom and the user's seeks in the document's view
// settings, shows the progress of an export started here while locking the export
// controls, and prepares the zoom popover. Built by the "document" storyboard under its
// class name. Main thread only.
class TimelineViewController : public platform::ui::ViewController, public DocumentStoryboardController {
    Q_OBJECT

public:
    platform::ui::Outlet<studio::ToolbarView> toolbarView { this, "toolbarView" };
    platform::ui::Outlet<studio::TimelineView> timelineView { this, "timelineView" };
    platform::ui::Outlet<studio::PlaybackButton> playbackButton { this, "playbackButton" };
    platform::ui::Outlet<platform::ui::Button> exportButton { this, "exportButton" };
    platform::ui::Outlet<ProgressIndicator> progressIndicator { this, "progressIndicator" };
    platform::ui::Outlet<PopUpButton> exportFormatPopUpButton { this, "exportFormatPopUpButton" };

    using TimeProperty = bindle::MutablePropertyProxy<TimelineViewController, double>;

    // The playhead; 0 without the timeline view.
    double time() const;
    // Moves the playhead only (no action is sent); nothing without the timeline view.
    void setTime(double time);
    // A new proxy on every call over the time, changing with the time of each action
    // the timeline sends (a seek by the user) and with nothing else; bound writes reach
    // the pane on the main thread while it lives.
    std::shared_ptr<TimeProperty> timeProperty();

    // The timeline shows the renderer when the object is one, nothing otherwise. The
    // timeline view is required.
    void setRepresentedObject(std::any object) override;

    // The export on display; none while no export from this pane runs. The editor's
    // export sets it; every other assignment observes the new one's progress and state.
    const std::shared_ptr<internal::Progression>& progression() const { return m_progression; }
    void setProgression(std::shared_ptr<internal::Progression> progression);
    // The export controls locked and the indicator shown at the progress while the
    // export runs; otherwise unlocked, hidden, and the progression dropped.
    virtual void update();

    // The zoom popover gets the timeline view.
    void prepare(const platform::ui::StoryboardSegue& segue, QObject* sender) override;
    // After a popover closes, focus that rests on a view of the window goes back to the
    // timeline view.
    void dismiss(const std::shared_ptr<platform::ui::ViewController>& child) override;

protected:
    friend class platform::ui::ViewController;
    TimelineViewController() = default;
    void viewDidLoad() override;

private:
    enum class ViewValue { secondLength, seekOffset };
    // Writes one value of the editor's view settings into the document, when the pane
    // is in a document's window.
    void recordViewValue(ViewValue field, double value);

    struct {
        bindle::AutodisposablePtr progression;
    } m_harkline;
    std::shared_ptr<internal::Progression> m_progression;
};

// Adds the timeline pane's scene and the zoom popover's scene to the "document"
// storyboard.
void addDocumentTimelineScenes(platform::ui::Storyboard& storyboard);

}
