#include "Tavro/Application/Application.hpp"

#include "Harkline/Shortcut/ShortcutCenter.hpp"
#include "Internal/Log/Logger.hpp"
#include "Internal/Preferences.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Platform/Foundation/GlobalQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Network/OAuth2Client.hpp"
#include "Platform/Reactive/UIScheduler.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/ThemeManager.hpp"
#include "Platform/UI/Window.hpp"
#include "Shared/Links.hpp"
#include "Shared/MainBundle.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Application.Shortcut.hpp"
#include "Tavro/Application/Application.UserNotificationCenter.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.ImportMedia.hpp"
#include "Tavro/Command/Command.OptimizeLibrary.hpp"
#include "Tavro/Command/Command.ScreenRecordingSession.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"
#include "Tavro/Intel/Intel.hpp"
#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/Sharing/Sharing.Center.hpp"
#include "Tavro/Tavro/Tavro.Log.hpp"
#include "Tavro/UI/StatusBar.hpp"
#include "Tavro/UI/Component/Component.ImportFilter.hpp"
#include "Tavro/UI/Theme.hpp"
#include "Tavro/UI/View/View.About.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.hpp"
#include "Vistrel/Screen/Screen.Observer.hpp"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string_view>
#include <tuple>

namespace tavro {

using RunningApplication = Application::Collaborators::RunningApplication;
using RunningList = Application::Collaborators::RunningList;

namespace {

// How long after the store is ready the library is tidied.
constexpr double libraryOptimizationDelay = 300;

internal::Logger& log() { return *internal::Logger::defaultInstance(); }

// The library database is there but cannot be opened now (another process holds it,
// a permission, a full disk): the user decides, and the files stay as they are.
void showStoreFailure(persist::DataStack::SetUpFailure failure)
{
    auto alert = platform::ui::Alert::make();
    alert->setAlertStyle(platform::ui::Alert::Style::critical);
    alert->setMessageText("The library cannot be opened.");
    alert->setInformativeText(QString::fromStdString(failure.file.string() + "\n\n" + failure.reason));
    alert->addButton("Quit");
    alert->addButton("Try Again");
    if (alert->runModal() == platform::ui::Alert::firstButtonReturn + 1)
        failure.tryAgain();
    else
        platform::ui::Application::shared().terminate(nullptr);
}

bool contains(const RunningList& list, const RunningApplication& application)
{
    return std::find(list.begin(), list.end(), application) != list.end();
}

}

Application::Collaborators Application::Collaborators::standard()
{
    using platform::system::RunningApplications;
    Collaborators made;
    made.bundleIdentifier = [] { return shared::mainBundle()->objectForInfoDictionary<std::string>("CFBundleIdentifier", false); };
    made.runningApplications = [] { return RunningApplications::shared()->runningApplications(); };
    made.currentApplication = [] { return RunningApplications::shared()->current(); };
    made.runningApplicationChanges = [] { return RunningApplications::shared()->changes(); };
    made.runAlreadyRunningNotice = [] {
        auto controller = construct<AlreadyRunningWindowController>();
        platform::ui::Application::shared().runModal(controller->window());
    };

    made.setUpLogger = [] { Logger::setUp(); };
    made.startScreenObserver = [] { vistrel::ScreenConfigurationObserver::defaultInstance()->start(); };
    made.startTelemetry = [] { IntelCenter::defaultInstance()->start(); };
    made.setUpTheme = [] {
        auto& manager = platform::ui::ThemeManager::shared();
        manager.setWindowThemePolicy(platform::ui::WindowThemePolicy::specifiedClasses({ QStringLiteral("tavro::ThemeWindow") }));
        manager.setTheme(DefaultTheme::make());
    };
    made.migratePreferences = [] { Preferences::migrate(); };
    made.registerDefaults = [] {
        internal::Preferences::shared()->defaults()->registerDefaults({
            { "NSApplicationCrashOnExceptions", platform::foundation::PropertyList(true) },
            { "NSFullScreenMenuItemEverywhere", platform::foundation::PropertyList(false) },
        });
    };
    made.setUpStore = [](std::function<void()> completion) { persist::DataStack::setUp(std::move(completion), showStoreFailure); };

    made.showWelcome = [] { construct<WelcomeWindowController>()->showWindow(nullptr); };
    made.scheduleUpdates = [](Application& application) { application.scheduleUpdates(); };
    made.registerMediaCenter = [] { MediaCenter::defaultInstance()->registerCenter(); };
    made.registerSharingCenter = [] { SharingCenter::defaultInstance()->registerCenter(); };
    made.startShortcutCenter = [] { tavro::startShortcutCenter(harkline::ShortcutCenter::defaultInstance(), RecordingEnvironment::standard()); };
    made.registerNotificationDelegate = [] { UserNotificationCenterDelegate::defaultInstance()->registerDelegate(); };
    made.scheduleLibraryOptimization = [] {
        OptimizeLibraryCommand::make()->async(platform::foundation::globalQueue(platform::foundation::QualityOfService::utility), libraryOptimizationDelay);
    };
    made.makeStatusBarController = [] { return StatusBarController::make(); };
    made.count = [](platform::store::Context& context, const std::string& entity) {
        return context.fetchCount(platform::store::FetchRequest { entity, {}, {} });
    };

    made.handleIncomingURL = [](const std::string& url) { return platform::network::OAuth2Client::handleIncomingURL(url); };

    made.chooseImportMedia = [] { return importing::chooseImportMedia(); };
    made.importMedia = [](std::vector<std::filesystem::path> urls) { ImportMediaCommand::make(std::move(urls))->async(); };
    made.exportDiagnosticData = [](std::function<void(std::vector<std::filesystem::path>)> handler) {
        Diagnostics::defaultInstance()->exportData(std::move(handler));
    };
    made.toggleSelection = [](std::optional<vistrel::ScreenSelection::Mode> mode) {
        std::make_shared<ToggleScreenRecordingSessionCommand>(mode, RecordingEnvironment::standard())->async();
    };
    made.privacyPage = [] { return shared::Links::privacy(); };
    made.documentationPage = [] { return shared::Links::documentation(); };
    made.trackerPage = [] { return shared::Links::tracker(); };
    made.socialPage = [] { return shared::Links::social(); };
    made.websitePage = [] { return shared::Links::website(); };
    return made;
}

std::string Application::strippedIdentifier(const std::string& identifier)
{
    static const std::regex suffix("-\\w*$");
    return std::regex_replace(identifier, suffix, "");
}

bool Application::isEarlierCopy(const RunningApplication& other, const RunningApplication& current, const std::string& stripped)
{
    if (!other.bundleIdentifier || strippedIdentifier(*other.bundleIdentifier) != stripped || other == current)
        return false;
    return std::tie(other.startTime, other.processIdentifier) < std::tie(current.startTime, current.processIdentifier);
}

std::optional<std::string> Application::bundleIdentifier() const
{
    return collaborators.bundleIdentifier ? collaborators.bundleIdentifier() : std::nullopt;
}

// Stage 1: one running copy.
void Application::applicationWillFinishLaunching()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto identifier = bundleIdentifier();
    if (!identifier)
        return;
    auto stripped = strippedIdentifier(*identifier);
    auto atLaunch = collaborators.runningApplications();
    auto current = collaborators.currentApplication();
    bool anotherRuns = std::any_of(atLaunch.begin(), atLaunch.end(), [&](const auto& other) { return isEarlierCopy(other, current, stripped); });
    if (anotherRuns) {
        collaborators.runAlreadyRunningNotice();
        terminate(nullptr);
    }
    watchLaterCopies(std::move(atLaunch), std::move(current), std::move(stripped));
}

void Application::watchLaterCopies(RunningList atLaunch, RunningApplication current, std::string stripped)
{
    auto previous = std::make_shared<RunningList>(std::move(atLaunch));
    std::weak_ptr<Application> weakSelf = shared_from_this();
    m_copiesSubscription = collaborators.runningApplicationChanges()
                               .observeOn(platform::reactive::UIScheduler::make())
                               .observeValues([weakSelf, previous, current, stripped](const RunningList& list) {
                                   auto self = weakSelf.lock();
                                   if (!self)
                                       return;
                                   for (const auto& entry : list) {
                                       bool started = !contains(*previous, entry) && !(entry == current) && entry.bundleIdentifier
                                           && strippedIdentifier(*entry.bundleIdentifier) == stripped;
                                       if (started && !contains(self->m_laterCopies, entry))
                                           self->m_laterCopies.push_back(entry);
                                   }
                                   bool ended = false;
                                   for (const auto& entry : *previous) {
                                       if (!contains(list, entry) && contains(self->m_laterCopies, entry)) {
                                           std::erase(self->m_laterCopies, entry);
                                           ended = true;
                                       }
                                   }
                                   *previous = list;
                                   if (ended)
                                       self->showLibraryPopover();
                               });
}

void Application::showLibraryPopover()
{
    // Before the store is ready there is no status item to show it under.
    if (m_statusBarController)
        m_statusBarController->showPopover(false);
}

// Stage 2: services, then the store.
void Application::applicationDidFinishLaunching()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    collaborators.setUpLogger();
    collaborators.startScreenObserver();
    const char* intel = std::getenv("TVR_INTEL");
    if (!intel || std::string_view(intel) != "NO")
        collaborators.startTelemetry();
    collaborators.setUpTheme();
    collaborators.migratePreferences();
    // X11 windows have no automatic tabbing to switch off.
    collaborators.registerDefaults();
    std::weak_ptr<Application> weakSelf = shared_from_this();
    collaborators.setUpStore([weakSelf] {
        if (auto self = weakSelf.lock())
            self->storeDidSetUp();
    });
}

// Stage 3: the store is ready.
void Application::storeDidSetUp()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (m_ready)
        return;
    m_ready = true;
    if (!Preferences::ui().didWelcome->get())
        collaborators.showWelcome();
    collaborators.scheduleUpdates(*this);
    auto live = windows();
    if (std::any_of(live.begin(), live.end(), [](const auto& window) { return window->isVisible(); }))
        activate(true);
    collaborators.registerMediaCenter();
    collaborators.registerSharingCenter();
    collaborators.startShortcutCenter();
    collaborators.registerNotificationDelegate();
    collaborators.scheduleLibraryOptimization();
    m_statusBarController = collaborators.makeStatusBarController();
    observeWindowVisibility();
    logCensus();
}

void Application::logCensus()
{
    auto count = collaborators.count;
    platform::foundation::globalQueue()->async([count] {
        std::shared_ptr<platform::store::UnsafeTransaction> transaction;
        try {
            if (auto stack = platform::store::DataStack::defaultStack())
                transaction = stack->beginUnsafe();
        } catch (...) {
        }
        auto counted = [&](const std::string& entity) -> std::string {
            if (!transaction)
                return "nil";
            try {
                return std::to_string(count(*transaction, entity));
            } catch (...) {
                return "nil";
            }
        };
        log().logInfo("Found " + counted("Media") + " existing media library items.");
        log().logInfo("Found " + counted("Integration") + " existing integrations.");
        log().logInfo("Found " + counted("Sharing") + " existing sharings.");
    });
}

void Application::applicationWillTerminate()
{
    if (m_terminating)
        return;
    m_terminating = true;
    log().logInfo("Application is terminating…");
}

bool Application::applicationShouldHandleReopen(bool)
{
    if (m_statusBarController)
        m_statusBarController->showPopover(false);
    else
        log().logWarning("Attempted to reopen the app while it's still not ready…");
    return false;
}

void Application::applicationOpenURLs(const std::vector<QUrl>& urls)
{
    // Only our own scheme's redirects: any other URL could hand the OAuth client a
    // code it never asked for. The query carries that code, so nothing here logs it.
    for (const auto& url : urls) {
        if (url.scheme() == QStringLiteral("tavro") && url.host() == QStringLiteral("integration"))
            collaborators.handleIncomingURL(url.toString(QUrl::FullyEncoded).toStdString());
    }
}

}
