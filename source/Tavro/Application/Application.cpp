#include "Tavro/Application/Application.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"
#include "Platform/System/Updater.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Window.hpp"
#include "Shared/Build.hpp"
#include "Tavro/Application/Application.UpdateAlerts.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"
#include "Tavro/UI/Window.hpp"

#include <algorithm>
#include <chrono>

namespace tavro {

using platform::foundation::NotificationCenter;

std::shared_ptr<Application> Application::make()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    std::shared_ptr<Application> application(new Application());
    setUp(application);
    return application;
}

void Application::setUp(const std::shared_ptr<Application>& application)
{
    application->setDelegate(std::weak_ptr<platform::ui::ApplicationDelegate>(application));
    // The updater shows its answers in our alerts and compares with this build.
    auto& updater = platform::system::Updater::shared();
    updater.setUserInterface(UpdateAlerts::make());
    if (auto version = shared::Build::version())
        updater.setCurrentVersion(version->description());
}

Application::Application()
    : collaborators(Collaborators::standard())
    , m_documentController(makeDocumentController())
{
    addMenuActions();
}

Application::~Application()
{
    if (m_windowSubscription)
        m_windowSubscription->dispose();
    if (m_copiesSubscription)
        m_copiesSubscription->dispose();
}

void Application::synchronizeActivationPolicy()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto live = windows();
    bool dockable = std::any_of(live.begin(), live.end(), [](const auto& window) { return isDockable(*window); });
    auto wanted = dockable ? platform::ui::ActivationPolicy::regular : platform::ui::ActivationPolicy::accessory;
    if (activationPolicy() == wanted)
        return;
    setActivationPolicy(wanted);
    if (wanted == platform::ui::ActivationPolicy::regular)
        activate(true);
}

void Application::observeWindowVisibility(platform::reactive::DateSchedulerPtr scheduler)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (m_windowObserver)
        return;
    if (!scheduler)
        scheduler = platform::reactive::QueueScheduler::main();
    m_windowObserver = WindowVisibilityObserver::make();
    std::weak_ptr<Application> weakSelf = shared_from_this();
    m_windowSubscription = m_windowObserver->didChange().throttle(std::chrono::milliseconds(100), scheduler).observeValues([weakSelf](const platform::reactive::Unit&) {
        if (auto self = weakSelf.lock())
            self->synchronizeActivationPolicy();
    });
    synchronizeActivationPolicy();
}

void Application::scheduleUpdates()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto& updater = platform::system::Updater::shared();
    updater.setDelegate(std::weak_ptr<platform::system::UpdaterDelegate>(shared_from_this()));
    updater.setUpdateCheckInterval(std::chrono::hours(6));
    updater.setAutomaticallyChecksForUpdates(true);
    updater.checkForUpdatesInBackground();
}

platform::ui::ModalResponse Application::runModal(const std::shared_ptr<platform::ui::Window>& window)
{
    activate(true);
    return platform::ui::Application::runModal(window);
}

platform::ui::ModalSession Application::beginModalSession(const std::shared_ptr<platform::ui::Window>& window)
{
    NotificationCenter::defaultCenter().post(willBeginModalSessionNotification, weak_from_this().lock(), { { "window", window } });
    return platform::ui::Application::beginModalSession(window);
}

void Application::endModalSession(const platform::ui::ModalSession& session)
{
    platform::ui::Application::endModalSession(session);
    NotificationCenter::defaultCenter().post(didEndModalSessionNotification, weak_from_this().lock(), { { "session", session } });
}

// The window visibility observer.

std::shared_ptr<Application::WindowVisibilityObserver> Application::WindowVisibilityObserver::make()
{
    std::shared_ptr<WindowVisibilityObserver> observer(new WindowVisibilityObserver());
    observer->start();
    return observer;
}

Application::WindowVisibilityObserver::WindowVisibilityObserver()
    : pipe(platform::reactive::Signal<platform::reactive::Unit>::pipe())
{
}

Application::WindowVisibilityObserver::~WindowVisibilityObserver()
{
    m_table.clear();
    harkline.reset();
    pipe.input.sendCompleted();
}

void Application::WindowVisibilityObserver::start()
{
    std::weak_ptr<WindowVisibilityObserver> weakSelf = shared_from_this();
    auto& center = NotificationCenter::defaultCenter();
    // Posted by every window after each show, hide, miniaturise and restore; only the
    // first sighting of a window does more than one look-up.
    auto token = center.addObserver("NSWindowDidUpdateNotification", {}, nullptr, [weakSelf](const platform::foundation::Notification& notification) {
        auto self = weakSelf.lock();
        if (!self || !notification.object)
            return;
        auto* identity = static_cast<const platform::ui::Window*>(notification.object.get());
        if (self->m_table.contains(identity))
            return;
        // Only our windows count; their objects are the windows themselves.
        for (const auto& window : platform::ui::Application::shared().windows()) {
            if (window.get() == identity) {
                self->see(*window);
                return;
            }
        }
    });
    harkline = bindle::autodispose(platform::reactive::ActionDisposable::make([token] {
        NotificationCenter::defaultCenter().removeObserver(token);
    }));
}

void Application::WindowVisibilityObserver::see(platform::ui::Window& window)
{
    std::weak_ptr<WindowVisibilityObserver> weakSelf = shared_from_this();
    const platform::ui::Window* identity = &window;
    auto lastVisible = std::make_shared<bool>(window.isVisible());
    auto visibility = QObject::connect(&window, &platform::ui::Window::isVisibleChanged, [weakSelf, identity, lastVisible] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto* window = const_cast<platform::ui::Window*>(identity);
        bool visible = window->isVisible();
        if (visible == *lastVisible)
            return;
        *lastVisible = visible;
        self->pipe.input.send(platform::reactive::Unit {});
    });
    auto destruction = QObject::connect(&window, &QObject::destroyed, [weakSelf, identity] {
        if (auto self = weakSelf.lock())
            self->m_table.erase(identity);
    });
    m_table[identity] = bindle::autodispose(platform::reactive::ActionDisposable::make([visibility, destruction] {
        QObject::disconnect(visibility);
        QObject::disconnect(destruction);
    }));
    pipe.input.send(platform::reactive::Unit {});
}

}
