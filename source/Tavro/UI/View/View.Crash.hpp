#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Window.hpp"

namespace tavro {

// The window after a crash: one at a time, floating. It asks before the crashed run's
// reports leave, unless the user shares crash data anyway. Main thread only.
class CrashWindowController : public WindowController, public MainStoryboardController, public SingletController {
    Q_OBJECT

protected:
    friend class platform::ui::WindowController;
    CrashWindowController() = default;
    void windowDidLoad() override;
};

class CrashViewController : public platform::ui::ViewController, public MainStoryboardController {
    Q_OBJECT

public:
    // Sends the report when needed, then closes the window.
    void reportCrash(QObject* sender);
    // Asks for the contact window, then reports as reportCrash does.
    void contactSupport(QObject* sender);
    // The window closed without an answer: with sharing off the reports are refused,
    // so they stop bringing the window back; nothing is sent either way.
    void windowDidClose();

protected:
    friend class platform::ui::ViewController;
    CrashViewController();

private:
    void sendReportIfNeeded();

    bool m_answered = false;
};

// The crash window's scene, in the "main" storyboard.
void addCrashScenes(platform::ui::Storyboard& storyboard);

// Every scene of the application's auxiliary windows in "main": about, already
// running, contact and crash.
void addAuxiliaryWindowScenes(platform::ui::Storyboard& storyboard);

}
