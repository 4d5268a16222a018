#include "Platform/UI/Application.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Platform/UI/Window.hpp"

#include <QApplication>

#include <algorithm>

namespace platform::ui {

Application& Application::shared()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    static Application application;
    application.watchActivation();
    return application;
}

Application::Application()
{
    addAction("terminate:", [this](QObject* sender) { terminate(sender); });
}

void Application::watchActivation()
{
    // The QApplication may come after the first call (tests make it lazily).
    if (m_watchingActivation || !qGuiApp)
        return;
    m_watchingActivation = true;
    m_wasActive = isActive();
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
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
    if (auto delegate = m_delegate.lock())
        delegate->applicationDidFinishLaunching();
    post("NSApplicationDidFinishLaunchingNotification");
}

void Application::terminate(QObject*)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto delegate = m_delegate.lock())
        delegate->applicationWillTerminate();
    post("NSApplicationWillTerminateNotification");
    if (m_terminateHook) {
        m_terminateHook();
        return;
    }
    // Queued, so that a terminate during launch ends the event loop as soon as it starts.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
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
    for (auto* window : m_windows) {
        if (auto held = window->shared())
            live.push_back(std::move(held));
    }
    return live;
}

std::shared_ptr<Window> Application::keyWindow() const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    for (auto* window : m_windows) {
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
    for (auto run = m_runs.rbegin(); run != m_runs.rend(); ++run) {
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
    if (!target && !m_windows.empty())
        target = m_windows.back()->shared();
    if (target) {
        target->raise();
        target->activateWindow();
    }
}

namespace {

void addWindowChain(Window* window, std::vector<Responder*>& chain)
{
    auto add = [&](Responder* responder) {
        if (responder && std::find(chain.begin(), chain.end(), responder) == chain.end())
            chain.push_back(responder);
    };
    for (QWidget* at = window->firstResponder(); at && at != window; at = at->parentWidget()) {
        add(dynamic_cast<Responder*>(at));
        if (auto controller = ViewController::of(at))
            add(controller.get());
    }
    add(window);
    if (auto delegate = window->delegate())
        add(dynamic_cast<Responder*>(delegate.get()));
    if (auto controller = window->windowController())
        add(controller.get());
}

}

std::vector<Responder*> Application::responderChain() const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    std::vector<Responder*> chain;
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
    for (auto run = m_runs.rbegin(); run != m_runs.rend(); ++run) {
        if (!(*run)->stopped)
            return run->get();
    }
    return nullptr;
}

ModalResponse Application::runModal(const std::shared_ptr<Window>& window)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto previousModality = window->windowModality();
    // Modality takes effect when a window is shown, so a visible window is shown anew.
    if (window->QWidget::isVisible())
        window->QWidget::hide();
    window->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    m_runs.push_back(std::make_unique<ModalRun>(ModalRun { &loop, window, window.get() }));
    window->makeKeyAndOrderFront(nullptr);
    auto code = loop.exec(QEventLoop::DialogExec);
    auto run = std::find_if(m_runs.begin(), m_runs.end(), [&](const auto& entry) { return entry->loop == &loop; });
    m_runs.erase(run);
    bool visible = window->QWidget::isVisible();
    if (visible)
        window->QWidget::hide();
    window->setWindowModality(previousModality);
    if (visible)
        window->QWidget::show();
    return code;
}

void Application::stopModal(ModalResponse code)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // A run asked to stop may not have returned yet when the next stop arrives (both
    // queued blocks ran in one pass), so stops skip runs that are already ending.
    if (auto* run = innermostRun()) {
        run->stopped = true;
        run->loop->exit(code);
    }
}

void Application::windowCreated(Window* window)
{
    m_windows.push_back(window);
}

void Application::windowDestroyed(Window* window)
{
    windowClosed(window);
    std::erase(m_windows, window);
}

void Application::windowClosed(Window* window)
{
    // A window gone from the screen without a stop would leave its run with no way out.
    for (auto& run : m_runs) {
        if (run->identity == window && !run->stopped) {
            run->stopped = true;
            run->loop->exit(modalResponse::abort);
        }
    }
}

}
