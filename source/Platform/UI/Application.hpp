#pragma once

#include "Platform/Display/Event.hpp"
#include "Platform/UI/Forward.hpp"
#include "Platform/UI/Responder.hpp"

#include <QEventLoop>
#include <QPointer>
#include <QUrl>

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace platform::ui {

using ModalResponse = int;
namespace modalResponse {
inline constexpr ModalResponse OK = 1;
inline constexpr ModalResponse cancel = 0;
inline constexpr ModalResponse stop = -1000;
inline constexpr ModalResponse abort = -1001;
inline constexpr ModalResponse continueRun = -1002;
}

// How the application presents itself; the numbers are AppKit's, kept where stored.
enum class ActivationPolicy {
    regular = 0,
    accessory = 1,
    prohibited = 2,
};

// The handle of one modal run, from its begin to its end. Two handles are equal when
// they name the same run.
struct ModalSession {
    std::uint64_t identifier = 0;
    std::weak_ptr<Window> window;
    friend bool operator==(const ModalSession& a, const ModalSession& b) { return a.identifier == b.identifier; }
};

// What the application asks of its delegate; every answer has AppKit's default.
struct ApplicationDelegate {
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() { }
    virtual void applicationDidFinishLaunching() { }
    virtual void applicationWillTerminate() { }
    virtual void applicationDidBecomeActive() { }
    virtual void applicationDidResignActive() { }
    // The user started the application again while it runs; true lets the application
    // bring its windows forward.
    virtual bool applicationShouldHandleReopen(bool /*hasVisibleWindows*/) { return true; }
    virtual bool applicationShouldOpenUntitledFile() { return true; }
    virtual void applicationOpenURLs(const std::vector<QUrl>& /*urls*/) { }
};

// The application object over the QApplication: the live windows, key and main
// windows, activation and modal runs. Modal runs are a stack of nested event loops;
// a stop ends the innermost run not already stopped, and its caller reads the code.
// Subclasses take over: the instance of a subclass is `shared()` while it lives.
// Windows and modal runs are the process's, whichever instance is shared. Main thread
// only.
class Application : public Responder {
public:
    // The program's main: makes the QApplication (on xcb unless QT_QPA_PLATFORM names
    // another platform; an existing one is reused), which never quits when its last
    // window closes, makes the shared instance with `T::make()`, registers the process
    // as a running copy under its bundle identifier, then runs the event loop. At the
    // loop's first turn the launch finishes and the URLs of the command line are
    // opened. SIGTERM, SIGINT and SIGHUP end the run through `terminate` on the main
    // thread. A lost X connection ends the process at once through `quickExit(1)`,
    // after the delegate's `applicationWillTerminate`, instead of Qt's exit(). Returns
    // the loop's code; the instance stays alive until the process ends. Main thread.
    template<class T>
    static int run(int& argc, char** argv)
    {
        static_assert(std::is_base_of_v<Application, T>, "the shared application is an Application");
        makeApplication(argc, argv);
        std::shared_ptr<Application> application = T::make();
        return runLoop(application);
    }
    // The QApplication `run` uses, made now for what must exist before the shared
    // instance (the main menu); an existing one is reused. Kept to the end of the process.
    static void makeApplication(int& argc, char** argv);
    // The URLs among program arguments: an absolute URL with a scheme stays itself, any
    // other argument is a file path, made absolute.
    static std::vector<QUrl> urlsOfArguments(const QStringList& arguments);
    // Ends the process with `code` without running static destructors, whose order
    // among the process-wide queues and threads nobody controls: the standard user
    // defaults are written and every stdio stream flushed first; handlers registered
    // with std::at_quick_exit run.
    [[noreturn]] static void quickExit(int code);

    // The identifier the process registers as a running copy under; none registers
    // nothing.
    virtual std::optional<std::string> bundleIdentifier() const { return std::nullopt; }

    // The subclass instance made last and still alive, else the plain application.
    static Application& shared();
    // Makes `application` the shared instance (tests); nullptr restores the plain one.
    static void setShared(Application* application);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Live windows, oldest first.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const;
    std::shared_ptr<Window> mainWindow() const;
    // The window of the innermost modal run, null outside any.
    std::shared_ptr<Window> modalWindow() const;
    virtual void activate(bool ignoringOtherApps);

    // Recorded, and each change posted as activationPolicyDidChangeNotification with the
    // new policy under "policy". X11 has no dock, so a titled window stays in the task
    // bar under every policy. Always accepted.
    static constexpr const char* activationPolicyDidChangeNotification = "NSApplicationDidChangeActivationPolicyNotification";
    ActivationPolicy activationPolicy() const { return m_activationPolicy; }
    bool setActivationPolicy(ActivationPolicy policy);

    // The application's menu, its submenus in order. X11 has no global menu bar: the
    // windows that ask for it show them as their menu bar (Window::setShowsMainMenu) and
    // follow every later main menu; the status item may offer it too. A menu without a
    // parent becomes the application's, deleted (later) once another replaces it.
    // Process-wide, as the windows are.
    Menu* mainMenu() const;
    void setMainMenu(Menu* menu);

    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }

    // Launch in two stages, each telling the delegate and then posting
    // "NSApplicationWillFinishLaunchingNotification" / "NSApplicationDidFinishLaunchingNotification";
    // a terminate during the first stage skips the second.
    void finishLaunching();
    // Tells the delegate and posts "NSApplicationWillTerminateNotification", then quits
    // the event loop (also when called before it runs) through a hook tests replace.
    void terminate(QObject* sender);
    void setTerminateHook(std::function<void()> hook) { m_terminateHook = std::move(hook); }
    // Another launch while this one runs: the delegate may take over; otherwise the
    // miniaturised windows come back and the application comes forward.
    void handleReopen();
    // URLs handed to the running application (a custom-scheme redirect, a second launch).
    void openURLs(const std::vector<QUrl>& urls);
    // Whether one of the application's windows has the input focus; changes post
    // "NSApplicationDidBecomeActiveNotification" / "NSApplicationDidResignActiveNotification".
    bool isActive() const;

    // The responder that performs `selector`: with a target, that target when it
    // responds, else its supplemental target; without one, the first link that responds
    // (or whose supplemental target does) of the key window's chain — its first
    // responder and that widget's ancestors (each view followed by its controller), the
    // window, its delegate, its window controller — then of the main window's chain
    // when it is another window, then the application and its delegate.
    Responder* target(const QString& selector, Responder* to, QObject* from);
    // Sends `selector` to target(...); false when nobody performed it.
    bool sendAction(const QString& selector, Responder* to, QObject* from);
    std::vector<Responder*> responderChain() const;

    // The input event being handled where a handler may ask for it (a status item's
    // action, a popover's should-close question), none elsewhere. Process-wide.
    static std::optional<display::Event> currentEvent();
    // Makes `event` the current event for the scope's life; scopes nest, each
    // restoring the event it found.
    class CurrentEventScope {
    public:
        explicit CurrentEventScope(display::Event event);
        ~CurrentEventScope();
        CurrentEventScope(const CurrentEventScope&) = delete;
        CurrentEventScope& operator=(const CurrentEventScope&) = delete;

    private:
        std::optional<display::Event> m_previous;
    };

    void beep();
    // Replaces what beep does (tests count beeps); an empty hook restores the default.
    void setBeepHook(std::function<void()> hook) { m_beepHook = std::move(hook); }

    // Orders `window` in application-modal and runs until a stop; the window's
    // modality is restored afterwards. Closing the window without a stop aborts. The run
    // begins and ends through the two session calls below, so a subclass that overrides
    // them sees every modal run.
    virtual ModalResponse runModal(const std::shared_ptr<Window>& window);
    virtual ModalSession beginModalSession(const std::shared_ptr<Window>& window);
    virtual void endModalSession(const ModalSession& session);
    void stopModal() { stopModal(modalResponse::stop); }
    void stopModal(ModalResponse code);
    void abortModal() { stopModal(modalResponse::abort); }

protected:
    // Makes the new instance the shared one.
    Application();

private:
    friend class Window;
    static int runLoop(const std::shared_ptr<Application>& application);
    struct Plain { };
    explicit Application(Plain);
    static Application& plain();
    void watchActivation();
    void noteActivation(bool active);
    void post(const char* name);
    void windowCreated(Window* window);
    void windowDestroyed(Window* window);
    void windowClosed(Window* window);

    struct ModalRun {
        QEventLoop* loop = nullptr; // none until the run's loop starts
        std::weak_ptr<Window> window;
        Window* identity = nullptr;
        Qt::WindowModality previousModality = Qt::NonModal;
        std::uint64_t session = 0;
        ModalResponse code = modalResponse::abort;
        bool stopped = false;
    };
    ModalRun* innermostRun();

    // The process's, shared by every instance.
    static std::vector<Window*> s_windows;
    static std::vector<std::unique_ptr<ModalRun>> s_runs;
    static Application* s_shared;
    static std::uint64_t s_lastSession;

    ActivationPolicy m_activationPolicy = ActivationPolicy::regular;
    std::weak_ptr<ApplicationDelegate> m_delegate;
    std::function<void()> m_beepHook;
    std::function<void()> m_terminateHook;
    bool m_watchingActivation = false;
    // Ended with the application: another may take its place while Qt's lives on.
    QMetaObject::Connection m_activationConnection;
    bool m_terminateRequested = false;
    bool m_wasActive = false;
};

}
