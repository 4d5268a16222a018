#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"
#include "Platform/System/RunningApplications.hpp"
#include "Platform/System/Updater.hpp"
#include "Platform/UI/Application.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace persist {
class DocumentController;
}

namespace platform::store {
class Context;
}

namespace tavro {

class StatusBarController;

// The process's application object: the platform application, its own delegate and
// the updater's. It launches in three stages — before launch ends one running copy is
// kept (a later copy quits, and its end brings up this copy's library popover); when
// launch ends the services start and the library store is set up; when the store is
// ready the windows, centres, shortcuts and status item follow. It switches the
// activation policy as ordinary windows come and go, announces modal sessions,
// answers the updater and performs the application menu's actions. Made once with
// `make()`, then `platform::ui::Application::shared()`. Main thread only, but for the
// census, which reads the store on a background queue.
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

    // What the launch and the menu actions call outside the application object, each
    // the real call unless a test puts a stand-in in. Set before the launch.
    struct Collaborators {
        using Step = std::function<void()>;
        using RunningApplication = platform::system::RunningApplication;
        using RunningList = std::vector<RunningApplication>;

        // Stage 1.
        std::function<std::optional<std::string>()> bundleIdentifier;
        std::function<RunningList()> runningApplications;
        std::function<RunningApplication()> currentApplication;
        std::function<platform::reactive::Signal<RunningList>()> runningApplicationChanges;
        // The already-running notice, run modally.
        Step runAlreadyRunningNotice;

        // Stage 2, in its order.
        Step setUpLogger;
        Step startScreenObserver;
        Step startTelemetry;
        Step setUpTheme;
        Step migratePreferences;
        Step registerDefaults;
        std::function<void(std::function<void()> completion)> setUpStore;

        // Stage 3, in its order.
        Step showWelcome;
        std::function<void(Application&)> scheduleUpdates;
        Step registerMediaCenter;
        Step registerSharingCenter;
        Step startShortcutCenter;
        Step registerNotificationDelegate;
        Step scheduleLibraryOptimization;
        std::function<std::shared_ptr<StatusBarController>()> makeStatusBarController;
        // The census: the count of one entity in an unsafe transaction of the
        // default stack; a throw counts as "nil".
        std::function<std::int64_t(platform::store::Context&, const std::string& entity)> count;

        // A redirect of the OAuth client; true when a session took it.
        std::function<bool(const std::string& url)> handleIncomingURL;

        // Menu actions.
        std::function<std::vector<std::filesystem::path>()> chooseImportMedia;
        std::function<void(std::vector<std::filesystem::path>)> importMedia;
        // Makes the diagnostic files off the main thread; the handler gets them on it.
        std::function<void(std::function<void(std::vector<std::filesystem::path>)>)> exportDiagnosticData;
        std::function<void(std::optional<vistrel::ScreenSelection::Mode>)> toggleSelection;
        std::function<std::optional<QUrl>()> privacyPage;
        std::function<std::optional<QUrl>()> documentationPage;
        std::function<std::optional<QUrl>()> trackerPage;
        std::function<std::optional<QUrl>()> socialPage;
        std::function<std::optional<QUrl>()> websitePage;

        // The application's own.
        static Collaborators standard();
    };

    static std::shared_ptr<Application> make();
    ~Application() override;

    Collaborators collaborators;

    // "com.tavro.studio-beta" → "com.tavro.studio": the last hyphen and the word
    // characters after it go when they end the identifier.
    static std::string strippedIdentifier(const std::string& identifier);
    // Whether `other` is another copy of this program that was there first: same
    // stripped identifier, not the current process, and started earlier (then lower
    // pid). Two copies started together so never both quit.
    static bool isEarlierCopy(const Collaborators::RunningApplication& other, const Collaborators::RunningApplication& current,
        const std::string& stripped);

    std::optional<std::string> bundleIdentifier() const override;

    // The launch stages and the platform's questions.
    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    void applicationWillTerminate() override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    bool applicationShouldOpenUntitledFile() override { return false; }
    void applicationOpenURLs(const std::vector<QUrl>& urls) override;
    // Whether the store is ready and stage 3 ran.
    bool isReady() const { return m_ready; }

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
    void storeDidSetUp();
    void watchLaterCopies(Collaborators::RunningList atLaunch, Collaborators::RunningApplication current, std::string stripped);
    void showLibraryPopover();
    void logCensus();
    void addMenuActions();
    void openWebPage(const std::function<std::optional<QUrl>()>& page);
    void showPreferences(QObject* sender);
    void importMedia();
    void openOutputDirectory();
    void openDiagnosticDataDirectory();

    std::shared_ptr<persist::DocumentController> m_documentController;
    std::shared_ptr<StatusBarController> m_statusBarController;
    std::shared_ptr<WindowVisibilityObserver> m_windowObserver;
    platform::reactive::DisposablePtr m_windowSubscription;
    // The later copies seen since launch, by identity (pid and start time).
    std::vector<Collaborators::RunningApplication> m_laterCopies;
    platform::reactive::DisposablePtr m_copiesSubscription;
    bool m_ready = false;
    bool m_terminating = false;
};

// Shows versions as "2.7.0 (12)": the pretty version, then its build in parentheses.
class VersionDisplay final : public platform::system::UpdaterVersionDisplay {
public:
    void format(std::string& newVersion, std::string& currentVersion) override;
};

}
