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

class DocumentPreferenceViewController;

// The editor's timeline pane: the toolbar, the timeline in its scroll view, the
// playback button and the export controls. It hands the renderer it is given to the
// timeline, keeps the timeline's zoom and the user's seeks in the document's view
// settings, exports the document's library item ("export:") and shows the progress of
// that export while locking the export controls, prepares the zoom popover, and opens
// the document's export settings popover and writes it back as it closes. Built by the
// "document" storyboard under its class name, with the segues "zoom" and "settings".
// Main thread only.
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

    // The action "export:" (the sender is ignored): a settings popover still open is
    // closed first, so its values are written back; then the document's library item
    // exports in the format chosen in the pop-up, the export's progression goes on
    // display and the window closes, also when the media center reported a failure
    // (the item shows it). Without a document, an item or a chosen format nothing
    // happens; a format item without an identifier, or an identifier that names no
    // format, is logged as an error; the window stays open in all these cases.
    void exportDocument(QObject* sender);

    // The zoom popover gets the timeline view; the settings popover a new model of the
    // document's settings.
    void prepare(const platform::ui::StoryboardSegue& segue, QObject* sender) override;
    // A settings popover's model is written into the document; then, after any popover,
    // focus that rests on a view of the window goes back to the timeline view.
    void dismiss(const std::shared_ptr<platform::ui::ViewController>& child) override;

protected:
    friend class platform::ui::ViewController;
    TimelineViewController();
    void viewDidLoad() override;
    // The pane's popovers close with it, and a settings popover writes its model into
    // the document on the way, while the window still leads to it: a window closed
    // or hidden with the popover open keeps what was typed.
    void viewWillDisappear() override;

private:
    // GIF, MOV and MP4 in that order, GIF chosen.
    void fillExportFormats();
    void prepareSettings(DocumentPreferenceViewController& settings);
    void commitSettings(DocumentPreferenceViewController& settings);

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
// storyboard; the settings popover's scene comes with the popover.
void addDocumentTimelineScenes(platform::ui::Storyboard& storyboard);

}
