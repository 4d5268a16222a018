#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"
#include "Platform/System/Updater.hpp"
#include "Platform/UI/Application.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace persist {
class DocumentController;
}

namespace tavro {

class StatusBarController;

// The process's application object: the platform application, its own delegate and
// the updater's. It switches the activation policy as ordinary windows come and go,
// announces modal sessions, and answers the updater. Made once with `make()`, then
// `platform::ui::Application::shared()`. Main thread only.
class Application : public platform::ui::Application,
                    public platform::ui::ApplicationDelegate,
                    public platform::system::UpdaterDelegate,
                    public std::enable_shared_from_this<Application> {
public:
    // Reports every change of a window's visibility: one value when a window is first
    // seen (at its first update notification) and one per change of its `isVisible`,
    // repeats skipped. A window leaves the table when it is destroyed.
    class WindowVisibilityObserver : public std::enable_shared_from_this<WindowVisibilityObserver> {
    public:
        static std::shared_ptr<WindowVisibilityObserver> make();
        ~WindowVisibilityObserver();
        WindowVisibilityObserver(const WindowVisibilityObserver&) = delete;
        WindowVisibilityObserver& operator=(const WindowVisibilityObserver&) = delete;

        platform::reactive::Signal<platform::reactive::Unit> didChange() const { return pipe.output; }
        // The windows seen and not yet destroyed.
        std::size_t knownWindowCount() const { return m_table.size(); }

        platform::reactive::Signal<platform::reactive::Unit>::Pipe pipe;
        bindle::AutodisposablePtr harkline;

    private:
        WindowVisibilityObserver();
        void start();
        void see(platform::ui::Window& window);

        // Keyed by the window's identity; the window itself is not held.
        std::unordered_map<const platform::ui::Window*, bindle::AutodisposablePtr> m_table;
    };

    // Announced around every modal session, on the default notification centre.
    static constexpr const char* willBeginModalSessionNotification = "NSApplicationWillBeginModalSessionNotification";
    static constexpr const char* didEndModalSessionNotification = "NSApplicationDidEndModalSessionNotification";

    static std::shared_ptr<Application> make();
    ~Application() override;

    // Made with the application, the process's first: the shared document controller,
    // opening `tavro::Document`s.
    std::shared_ptr<persist::DocumentController> documentController() const { return m_documentController; }
    std::shared_ptr<StatusBarController> statusBarController() const { return m_statusBarController; }
    std::shared_ptr<WindowVisibilityObserver> windowObserver() const { return m_windowObserver; }

    // Regular while one of the windows keeps the dock icon (`isDockable`), accessory
    // otherwise; a change to regular also brings the application forward.
    void synchronizeActivationPolicy();
    // Makes the window observer and follows it, at most once per 0.1 s on `scheduler`
    // (the main queue by default), then synchronises once. Once per application.
    void observeWindowVisibility(platform::reactive::DateSchedulerPtr scheduler = nullptr);
    // The shared updater's schedule: this application as its delegate, a check every
    // six hours, and one in the background now.
    void scheduleUpdates();

    // Modal runs bring the application forward first, and sessions are announced.
    platform::ui::ModalResponse runModal(const std::shared_ptr<platform::ui::Window>& window) override;
    platform::ui::ModalSession beginModalSession(const std::shared_ptr<platform::ui::Window>& window) override;
    void endModalSession(const platform::ui::ModalSession& session) override;

    // The updater's questions.
    bool mayCheckForUpdates() override;
    std::optional<std::string> feedURLString() override;
    void didAbort(const sturdel::Error& error) override;
    std::shared_ptr<platform::system::UpdaterVersionDisplay> versionDisplay() override;

protected:
    Application();
    // What `make` does after construction; subclasses (tests) made otherwise call it.
    static void setUp(const std::shared_ptr<Application>& application);

private:
    std::shared_ptr<persist::DocumentController> m_documentController;
    std::shared_ptr<StatusBarController> m_statusBarController;
    std::shared_ptr<WindowVisibilityObserver> m_windowObserver;
    platform::reactive::DisposablePtr m_windowSubscription;
};

// Shows versions as "2.7.0 (12)": the pretty version, then its build in parentheses.
class VersionDisplay final : public platform::system::UpdaterVersionDisplay {
public:
    void format(std::string& newVersion, std::string& currentVersion) override;
};

}
