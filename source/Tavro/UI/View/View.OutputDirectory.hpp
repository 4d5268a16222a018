#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Bindle/Autodisposable.hpp"
#include "Platform/Reactive/Signal.hpp"

#include "Platform/UI/Outlet.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View.hpp"
#include "Tavro/UI/Window.hpp"

#include <functional>
#include <memory>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

class URLPopUpButton;

// The dialog that asks for an output folder when none is usable. At most one lives; it
// keeps itself alive until its window closes. Its window shows a
// MissingOutputDirectoryViewController and is centred over its parent (or the
// pointer's screen) as it shows. Main thread only.
class OutputDirectoryWindowController : public WindowController, public MainStoryboardController, public SingletController {
    Q_OBJECT

public:
    // The dialog on screen now, null when none.
    static std::shared_ptr<OutputDirectoryWindowController> shown();
    // Runs `continuation` (the latest one given) on the main queue once the window has
    // closed with a usable folder stored, so what asked for the folder goes on; a
    // close without one drops it.
    void whenChosen(std::function<void()> continuation);

protected:
    friend class platform::ui::WindowController;
    OutputDirectoryWindowController() = default;
    void loadWindow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidClose();

    std::function<void()> m_continuation;
};

// The folder pop-up of the dialog, written into the output-folder preference: once as
// the view loads (so a stored folder that is gone is cleared) and at every choice
// after. The preference is never read back while the dialog is open. Main thread only.
class OutputDirectoryViewController : public ViewController {
    Q_OBJECT

public:
    // Required: its absence stops the program as the view loads.
    platform::ui::Outlet<URLPopUpButton> outputDirectoryPopUpButton { this, "outputDirectoryPopUpButton" };

protected:
    friend class platform::ui::ViewController;
    OutputDirectoryViewController() = default;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    bindle::AutodisposablePtr harkline;
};

// The dialog's content: once a folder was chosen, the end of the folder panel's sheet
// closes the window, and a window that runs modally ends its run with OK as it closes
// (chosen or not; whoever waits reads the preference again).
class MissingOutputDirectoryViewController : public OutputDirectoryViewController {
    Q_OBJECT

protected:
    friend class platform::ui::ViewController;
    MissingOutputDirectoryViewController() = default;
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    // Sent as the view will disappear: ends the sheet observation.
    platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>::Pipe m_disappearing
        = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>::pipe();
};

// Adds the dialog's scene to the "main" storyboard.
void addOutputDirectoryScenes(platform::ui::Storyboard& storyboard);

}
