#include "Platform/UI/Application.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/ViewWindow.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Platform/UI/Window.hpp"

#include <QApplication>

#include <algorithm>
#include <utility>

namespace platform::ui {

std::vector<Window*> Application::s_windows;
std::vector<std::unique_ptr<Application::ModalRun>> Application::s_runs;
Application* Application::s_shared = nullptr;
std::uint64_t Application::s_lastSession = 0;

namespace {

struct MainMenu {
    QPointer<Menu> menu;
    bool owned = false;
};

MainMenu& mainMenuState()
{
    static MainMenu state;
    return state;
}

std::optional<display::Event>& currentEventSlot()
{
    static std::optional<display::Event> event;
    return event;
}

}

std::optional<display::Event> Application::currentEvent()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return currentEventSlot();
}

Application::CurrentEventScope::CurrentEventScope(display::Event event)
    : m_previous(std::exchange(currentEventSlot(), std::move(event)))
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
}

Application::CurrentEventScope::~CurrentEventScope()
{
    currentEventSlot() = std::move(m_previous);
}

Application& Application::plain()
{
    static Application application { Plain {} };
    return application;
}

Application& Application::shared()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto& application = s_shared ? *s_shared : plain();
    application.watchActivation();
    return application;
}

void Application::setShared(Application* application)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    s_shared = application;
}

Application::Application(Plain)
{
    addAction("terminate:", [this](QObject* sender) { terminate(sender); });
}

Application::Application()
    : Application(Plain {})
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    s_shared = this;
}

Application::~Application()
{
    QObject::disconnect(m_activationConnection);
    if (s_shared == this)
        s_shared = nullptr;
}

bool Application::setActivationPolicy(ActivationPolicy policy)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (policy == m_activationPolicy)
        return true;
    m_activationPolicy = policy;
    platform::foundation::NotificationCenter::defaultCenter().post(activationPolicyDidChangeNotification, {}, { { "policy", policy } });
    return true;
}

void Application::watchActivation()
{
    // The QApplication may come after the first call (tests make it lazily).
    if (m_watchingActivation || !qGuiApp)
        return;
    m_watchingActivation = true;
    m_wasActive = isActive();
    m_activationConnection = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
                     [this](Qt::ApplicationState state) { noteActivation(state == Qt::ApplicationActive); });
}

bool Application::isActive() const
{
    return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void Application::noteActivation(bool active)
{
    if (active == m_wasActive)
        return;
    m_wasActive = active;
    auto delegate = m_delegate.lock();
    if (active) {
        if (delegate)
            delegate->applicationDidBecomeActive();
        post("NSApplicationDidBecomeActiveNotification");
    } else {
        if (delegate)
            delegate->applicationDidResignActive();
        post("NSApplicationDidResignActiveNotification");
    }
}

void Application::post(const char* name)
{
    platform::foundation::NotificationCenter::defaultCenter().post(name);
}

void Application::finishLaunching()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto delegate = m_delegate.lock())
        delegate->applicationWillFinishLaunching();
    post("NSApplicationWillFinishLaunchingNotification");
    // A terminate never returns on other platforms: a launch ended in its first stage
    // (another copy runs) must not go on to its second.
    if (m_terminateRequested)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->applicationDidFinishLaunching();
    post("NSApplicationDidFinishLaunchingNotification");
}

void Application::terminate(QObject*)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_terminateRequested = true;
    if (auto delegate = m_delegate.lock())
        delegate->applicationWillTerminate();
    post("NSApplicationWillTerminateNotification");
    if (m_terminateHook) {
        m_terminateHook();
        return;
    }
    // Queued, so that a terminate during launch ends the event loop as soon as it starts.
    // An exit, not a quit: a quit asks every window to close first and is called off
    // by one that refuses (the selector's), and it leaves modal runs waiting; an exit
    // ends every running loop and any started after it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void Application::handleReopen()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto live = windows();
    bool hasVisibleWindows = std::any_of(live.begin(), live.end(), [](const auto& window) { return window->isVisible(); });
    if (auto delegate = m_delegate.lock(); delegate && !delegate->applicationShouldHandleReopen(hasVisibleWindows))
        return;
    for (const auto& window : live) {
        if (window->isMiniaturized())
            window->showNormal();
    }
    activate(true);
}

void Application::openURLs(const std::vector<QUrl>& urls)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto delegate = m_delegate.lock())
        delegate->applicationOpenURLs(urls);
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    std::vector<std::shared_ptr<Window>> live;
    for (auto* window : s_windows) {
        if (auto held = window->shared())
            live.push_back(std::move(held));
    }
    return live;
}

std::shared_ptr<Window> Application::keyWindow() const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    for (auto* window : s_windows) {
        if (window->isKeyWindow())
            return window->shared();
    }
    return nullptr;
}

std::shared_ptr<Window> Application::mainWindow() const
{
    auto key = keyWindow();
    return key && key->canBecomeMain() ? key : nullptr;
}

std::shared_ptr<Window> Application::modalWindow() const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    for (auto run = s_runs.rbegin(); run != s_runs.rend(); ++run) {
        if (!(*run)->stopped)
            return (*run)->window.lock();
    }
    return nullptr;
}

void Application::activate(bool)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // X has no "activate the application": the front window stands for it.
    auto target = keyWindow();
    if (!target && !s_windows.empty())
        target = s_windows.back()->shared();
    if (target) {
        target->raise();
        target->activateWindow();
    }
}

namespace {

void add(std::vector<Responder*>& chain, Responder* responder)
{
    if (responder && std::find(chain.begin(), chain.end(), responder) == chain.end())
        chain.push_back(responder);
}

// The views of `host` from its first responder up, with their controllers.
void addViewChain(const ViewWindow& host, std::vector<Responder*>& chain)
{
    auto addViews = [&](QWidget* from) {
        for (QWidget* at = from; at && at != host.widget(); at = at->parentWidget()) {
            add(chain, dynamic_cast<Responder*>(at));
            if (auto controller = ViewController::of(at))
                add(chain, controller.get());
        }
    };
    addViews(host.firstResponder());
    // With no view focused the content stands in for one, so the commands of the
    // window's content (an editor's zoom, say) still reach it from the menu and keys.
    if (host.firstResponder() == host.widget())
        addViews(host.contentView());
}

void addWindowChain(Window* window, std::vector<Responder*>& chain)
{
    addViewChain(ViewWindow::of(window), chain);
    add(chain, window);
    if (auto delegate = window->delegate())
        add(chain, dynamic_cast<Responder*>(delegate.get()));
    if (auto controller = window->windowController())
        add(chain, controller.get());
}

}

std::vector<Responder*> Application::responderChain() const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    std::vector<Responder*> chain;
    // A popover with the focus (the tray's library) comes first, as a key window would:
    // its views answer the menus' and keys' actions.
    if (auto active = ViewWindow::of(QApplication::activeWindow()); active.popover())
        addViewChain(active, chain);
    auto key = keyWindow();
    if (key)
        addWindowChain(key.get(), chain);
    if (auto main = mainWindow(); main && main != key)
        addWindowChain(main.get(), chain);
    chain.push_back(const_cast<Application*>(this));
    if (auto* delegate = dynamic_cast<Responder*>(m_delegate.lock().get()))
        chain.push_back(delegate);
    return chain;
}

Responder* Application::target(const QString& selector, Responder* to, QObject* from)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto answering = [&](Responder* responder) -> Responder* {
        if (responder->respondsTo(selector))
            return responder;
        if (auto* supplemental = responder->supplementalTarget(selector, from); supplemental && supplemental->respondsTo(selector))
            return supplemental;
        return nullptr;
    };
    if (to)
        return answering(to);
    for (auto* link : responderChain()) {
        if (auto* found = answering(link))
            return found;
    }
    return nullptr;
}

bool Application::sendAction(const QString& selector, Responder* to, QObject* from)
{
    auto* found = target(selector, to, from);
    return found && found->tryToPerform(selector, from);
}

void Application::beep()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (m_beepHook)
        m_beepHook();
    else
        QApplication::beep();
}

Application::ModalRun* Application::innermostRun()
{
    for (auto run = s_runs.rbegin(); run != s_runs.rend(); ++run) {
        if (!(*run)->stopped)
            return run->get();
    }
    return nullptr;
}

ModalResponse Application::runModal(const std::shared_ptr<Window>& window)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto session = beginModalSession(window);
    auto found = std::find_if(s_runs.begin(), s_runs.end(), [&](const auto& entry) { return entry->session == session.identifier; });
    if (found == s_runs.end())
        return modalResponse::abort;
    auto& run = **found;
    ModalResponse code = run.code;
    // A stop may come while the window is ordered in, before there is a loop to end.
    if (!run.stopped) {
        QEventLoop loop;
        run.loop = &loop;
        code = loop.exec(QEventLoop::DialogExec);
    }
    endModalSession(session);
    return code;
}

ModalSession Application::beginModalSession(const std::shared_ptr<Window>& window)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto run = std::make_unique<ModalRun>();
    run->window = window;
    run->identity = window.get();
    run->previousModality = window->windowModality();
    run->session = ++s_lastSession;
    // Modality takes effect when a window is shown, so a visible window is shown anew.
    if (window->QWidget::isVisible())
        window->QWidget::hide();
    window->setWindowModality(Qt::ApplicationModal);
    s_runs.push_back(std::move(run));
    window->makeKeyAndOrderFront(nullptr);
    return ModalSession { s_lastSession, window };
}

void Application::endModalSession(const ModalSession& session)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto found = std::find_if(s_runs.begin(), s_runs.end(), [&](const auto& entry) { return entry->session == session.identifier; });
    if (found == s_runs.end())
        return;
    auto run = std::move(*found);
    s_runs.erase(found);
    auto window = run->window.lock();
    if (!window)
        return;
    bool visible = window->QWidget::isVisible();
    if (visible)
        window->QWidget::hide();
    window->setWindowModality(run->previousModality);
    if (visible)
        window->QWidget::show();
}

void Application::stopModal(ModalResponse code)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // A run asked to stop may not have returned yet when the next stop arrives (both
    // queued blocks ran in one pass), so stops skip runs that are already ending.
    if (auto* run = innermostRun()) {
        run->stopped = true;
        run->code = code;
        if (run->loop)
            run->loop->exit(code);
    }
}

Menu* Application::mainMenu() const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return mainMenuState().menu;
}

void Application::setMainMenu(Menu* menu)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto& state = mainMenuState();
    if (state.menu == menu)
        return;
    auto previous = state.menu;
    bool ownedPrevious = state.owned;
    state.menu = menu;
    state.owned = menu && !menu->parent();
    for (auto* window : std::vector<Window*>(s_windows))
        window->mainMenuDidChange();
    if (previous && ownedPrevious)
        previous->deleteLater();
}

void Application::windowCreated(Window* window)
{
    s_windows.push_back(window);
}

void Application::windowDestroyed(Window* window)
{
    windowClosed(window);
    std::erase(s_windows, window);
}

void Application::windowClosed(Window* window)
{
    // A window gone from the screen without a stop would leave its run with no way out.
    for (auto& run : s_runs) {
        if (run->identity == window && !run->stopped) {
            run->stopped = true;
            run->code = modalResponse::abort;
            if (run->loop)
                run->loop->exit(modalResponse::abort);
        }
    }
}

}
