#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Window.hpp"

#include "Platform/UI/ViewController.hpp"

#include <QUrl>

#include <memory>

namespace vistrel {
class ScreenRecordingSessionManager;
}

namespace tavro {

class MediaCenter;

// The window that explains a failed import of a file the program cannot read: one at
// a time, from the "main" storyboard. Main thread only.
class UnsupportedFileTypeWindowController : public WindowController, public MainStoryboardController, public SingletController {
    Q_OBJECT

protected:
    friend class platform::ui::WindowController;
    UnsupportedFileTypeWindowController() = default;
    void windowDidLoad() override;
};

// The window's content: what went wrong, which files import, and a button to the web
// site that quits the program when nothing would be lost by it.
class UnsupportedFileTypeViewController : public platform::ui::ViewController, public MainStoryboardController {
    Q_OBJECT

public:
    // The product's web site with the running build and version ("build", then
    // "version", valueless without a short version). A build without a site stops.
    static QUrl siteURL();

    // Opens the site, then quits unless a recording session is selecting, counting or
    // recording, or a library item is being processed or transcoded.
    void openWebsite(QObject* sender);

    // What the quit waits on; the application's own unless set.
    std::shared_ptr<vistrel::ScreenRecordingSessionManager> sessionManager() const;
    void setSessionManager(std::shared_ptr<vistrel::ScreenRecordingSessionManager> manager) { m_sessionManager = std::move(manager); }
    std::shared_ptr<MediaCenter> mediaCenter() const;
    void setMediaCenter(std::shared_ptr<MediaCenter> center) { m_mediaCenter = std::move(center); }

protected:
    friend class platform::ui::ViewController;
    UnsupportedFileTypeViewController();

private:
    bool isBusy() const;

    std::shared_ptr<vistrel::ScreenRecordingSessionManager> m_sessionManager;
    std::shared_ptr<MediaCenter> m_mediaCenter;
};

// The window's scenes, in the "main" storyboard.
void addUnsupportedFileTypeScenes(platform::ui::Storyboard& storyboard);

}
