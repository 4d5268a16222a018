#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View.Model.hpp"
#include "Tavro/UI/View/Library/View.Library.hpp"
#include "Tavro/UI/Window.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Internal/Log/Loggable.hpp"
#include "Sturdel/Mutable.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

class AnnouncementPanelViewController;
class Command;
class ImportPanelViewController;
class LibraryInstructionViewController;
class LibraryTableViewController;
class MediaCenter;
class ShortcutTipRun;
struct RecordingEnvironment;
class StatusBarMenu;

// What the library shows and what its selection buttons start. The base does nothing:
// its state is whatever its observable value holds, it needs no tip and starts nothing.
class LibraryViewModel : public std::enable_shared_from_this<LibraryViewModel> {
public:
    // The instruction while the library is empty, the table otherwise.
    enum class State { instruction, table };
    static State state(bool isLibraryEmpty) { return isLibraryEmpty ? State::instruction : State::table; }
    using StateProperty = bindle::PropertyProxy<LibraryViewModel, State>;

    static std::shared_ptr<LibraryViewModel> make(std::shared_ptr<sturdel::Mutable<State>> state);
    virtual ~LibraryViewModel() = default;

    State state() const { return m_state->get(); }
    // Writes through the observable, which tells its observers.
    void setState(State state) { m_state->set(state); }
    // The current state first, then every change.
    std::shared_ptr<StateProperty> reactiveState();

    // Whether a selection first shows the tip about the selection shortcuts.
    virtual bool needsSelectionShortcutTooltip() const { return false; }
    virtual void makeSelection(vistrel::ScreenSelection::Mode) { }

protected:
    explicit LibraryViewModel(std::shared_ptr<sturdel::Mutable<State>> state) : m_state(std::move(state)) { }

private:
    std::shared_ptr<sturdel::Mutable<State>> m_state;
    std::once_flag m_stateSignalOnce;
    std::optional<platform::reactive::Signal<State>> m_stateSignal;
};

// The library's model over the media center: the instruction exactly while the center
// lists no item (changes reported on the main thread), the tip once per run unless the
// user turned it off, and a selection started by the start command on the main queue's
// next turn.
class BoundLibraryViewModel final : public LibraryViewModel {
public:
    // What runs the start command; none runs it with `async()`.
    using CommandRunner = std::function<void(const std::shared_ptr<Command>&)>;

    // The center, the tip run and the recording environment default to the
    // application's.
    static std::shared_ptr<BoundLibraryViewModel> make(std::shared_ptr<MediaCenter> center = nullptr, CommandRunner runner = nullptr,
        std::shared_ptr<ShortcutTipRun> run = nullptr, std::shared_ptr<const RecordingEnvironment> recording = nullptr);

    // False once the tip showed in this run, else the negation of
    // "UI.Tip.Disable.SelectionShortcut".
    bool needsSelectionShortcutTooltip() const override;
    void makeSelection(vistrel::ScreenSelection::Mode mode) override;

private:
    BoundLibraryViewModel(std::shared_ptr<sturdel::Mutable<State>> state, CommandRunner runner, std::shared_ptr<ShortcutTipRun> run,
        std::shared_ptr<const RecordingEnvironment> recording);

    CommandRunner m_runner;
    std::shared_ptr<ShortcutTipRun> m_run;
    std::shared_ptr<const RecordingEnvironment> m_recording;
};

// The library's shell: a header with the select-area, select-window, import and menu
// buttons above the import and announcement panels, and exactly one content view, the
// instruction while the library is empty and the table otherwise. The selection buttons
// close whatever shows the library and start a session (after the one-time shortcut
// tip); the import button opens and closes the import panel; the menu button pops up
// the simplified status menu. Its class name is how the rest of the program recognises
// the library. Main thread only.
class LibraryViewController : public ModelViewController<LibraryViewModel>, public LibraryStoryboardController, public internal::LoggerContextual {
    Q_OBJECT

public:
    using CastView = LibraryView;
    ~LibraryViewController() override;

    // Outlets (weak) and the library's own menu (strong).
    QPointer<QAbstractButton> selectAreaButton;
    QPointer<QAbstractButton> selectWindowButton;
    QPointer<QAbstractButton> importButton;
    QPointer<QAbstractButton> menuButton;
    std::unique_ptr<StatusBarMenu> listMenu;
    QPointer<LibraryImportPanelView> importPanelView;
    QPointer<LibraryAnnouncementPanelView> announcementPanelView;

    std::shared_ptr<ImportPanelViewController> importPanelViewController;
    std::shared_ptr<AnnouncementPanelViewController> announcementPanelViewController;
    // Built on first need and kept.
    std::shared_ptr<LibraryInstructionViewController> instructionViewController;
    std::shared_ptr<LibraryTableViewController> tableViewController;

    // Sent by both selection buttons; any other sender starts nothing and logs nothing.
    void makeSelection(QObject* sender);
    void toggleImport(QObject* sender);
    // Pops the list menu up with its top-left at the button's bottom-right corner;
    // returns when it closes.
    void showMenu(QObject* sender);

    bool isViewOrWindowController() const override { return true; }

protected:
    friend class platform::ui::ViewController;
    LibraryViewController() = default;
    void initialize() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidDisappear() override;
    platform::reactive::DisposablePtr bind(const std::shared_ptr<LibraryViewModel>& model) override;

private:
    void update();
    QWidget* instructionView(bool create);
    QWidget* tableView(bool create);
    // Closes the popover or window that shows the library.
    void closeContainer();

    bindle::AutodisposablePtr m_tipHarkline;
};

// The floating library window: no behaviour of its own.
class LibraryWindow : public Window {
    Q_OBJECT

protected:
    friend class platform::ui::Window;
    LibraryWindow() = default;
};

// The library in a window of its own on every desktop, above other windows, at the
// frame it had last ("LibraryWindow"). One at a time.
class LibraryWindowController : public WindowController, public LibraryStoryboardController, public SingletController {
    Q_OBJECT

protected:
    friend class platform::ui::WindowController;
    LibraryWindowController() = default;
    void windowDidLoad() override;
};

// Adds the library controller's, the instruction's and the library window's scenes
// to the "library" storyboard.
void addLibraryControllerScenes(platform::ui::Storyboard& storyboard);

}
