#include "ApplicationTestSupport.hpp"
#include "PreferencesTestSupport.hpp"

#include "Internal/Preferences.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Platform/Foundation/GlobalQueue.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Store/Context.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/UI/Window.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/StatusBar.hpp"
#include "Support/Environment.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using RunningApplication = platform::system::RunningApplication;
using RunningList = std::vector<RunningApplication>;

// Stands in for the status item: counts the popovers asked for.
class CountingStatusBar final : public StatusBarController {
public:
    static std::shared_ptr<CountingStatusBar> make() { return std::shared_ptr<CountingStatusBar>(new CountingStatusBar()); }
    void showPopover(std::optional<bool> withImportPanel) override
    {
        ++popovers;
        EXPECT_FALSE(withImportPanel.value_or(false));
    }
    int popovers = 0;
};

RunningApplication copy(std::optional<std::string> identifier, pid_t pid, std::uint64_t start)
{
    return RunningApplication { std::move(identifier), pid, start };
}

// The application over stand-ins that record each step of the launch by name; the
// store's completion is kept for the test to call.
class ApplicationLaunch : public test::PreferencesTest {
protected:
    void SetUp() override
    {
        support::WidgetApplication::application();
        PreferencesTest::SetUp();
        for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TVR_INTEL" })
            environment.remember(name);
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home.path() + "/cache").c_str(), 1);
        ::unsetenv("TVR_INTEL");
        registerStoryboards();
        application = test::CountingApplication::make();
        application->setTerminateHook([this] { ++terminations; });
        auto& c = application->collaborators;
        auto record = [this](const char* name) { return [this, name] { steps.push_back(name); }; };
        c.bundleIdentifier = [] { return std::optional<std::string>("com.tavro.studio"); };
        c.runningApplications = [this] { return atLaunch; };
        c.currentApplication = [this] { return current; };
        c.runningApplicationChanges = [this] { return running.output; };
        c.runAlreadyRunningNotice = record("runAlreadyRunningNotice");
        c.setUpLogger = record("setUpLogger");
        c.startScreenObserver = record("startScreenObserver");
        c.startTelemetry = record("startTelemetry");
        c.setUpTheme = record("setUpTheme");
        c.migratePreferences = record("migratePreferences");
        c.registerDefaults = record("registerDefaults");
        c.setUpStore = [this](std::function<void()> completion) {
            steps.push_back("setUpStore");
            storeCompletion = std::move(completion);
        };
        c.showWelcome = record("showWelcome");
        c.scheduleUpdates = [this](Application&) { steps.push_back("scheduleUpdates"); };
        c.registerMediaCenter = record("registerMediaCenter");
        c.registerSharingCenter = record("registerSharingCenter");
        c.startShortcutCenter = record("startShortcutCenter");
        c.registerNotificationDelegate = record("registerNotificationDelegate");
        c.scheduleLibraryOptimization = record("scheduleLibraryOptimization");
        c.makeStatusBarController = [this] {
            steps.push_back("makeStatusBarController");
            return statusBar;
        };
        c.handleIncomingURL = [this](const std::string& url) {
            redirects.push_back(url);
            return true;
        };
    }

    void TearDown() override
    {
        // The census may still be logging on its queue.
        support::pumpUntil([this] { return censusLines() == 3 || !application->isReady(); }, 60s);
        // Its last line is counted while the census block is still leaving the logger:
        // wait for the block itself before the logger goes.
        if (censusLines() == 3)
            platform::foundation::globalQueue()->sync([] { });
        application.reset();
        platform::store::DataStack::setDefaultStack(nullptr);
        environment.restore();
        PreferencesTest::TearDown();
    }

    int censusLines() const
    {
        int found = 0;
        for (const auto& line : logLines())
            found += line.find("] Found ") != std::string::npos;
        return found;
    }

    bool logged(const std::string& text) const
    {
        for (const auto& line : logLines()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    static const std::vector<std::string>& stage2()
    {
        static const std::vector<std::string> steps { "setUpLogger", "startScreenObserver", "startTelemetry", "setUpTheme",
            "migratePreferences", "registerDefaults", "setUpStore" };
        return steps;
    }

    support::TemporaryDirectory home;
    support::EnvironmentChanges environment;
    std::shared_ptr<test::CountingApplication> application;
    std::shared_ptr<CountingStatusBar> statusBar = CountingStatusBar::make();
    std::vector<std::string> steps;
    std::function<void()> storeCompletion;
    std::vector<std::string> redirects;
    int terminations = 0;
    RunningApplication current = copy("com.tavro.studio", 500, 9000);
    RunningList atLaunch { current };
    platform::reactive::Signal<RunningList>::Pipe running = platform::reactive::Signal<RunningList>::pipe();
};

TEST_F(ApplicationLaunch, StageTwoRunsInOrderAndStageThreeOnlyOnceTheStoreIsReady)
{
    application->finishLaunching();
    EXPECT_EQ(steps, stage2());
    EXPECT_EQ(application->statusBarController(), nullptr);
    EXPECT_EQ(application->windowObserver(), nullptr);
    EXPECT_EQ(terminations, 0);

    steps.clear();
    ASSERT_TRUE(storeCompletion);
    storeCompletion();
    EXPECT_EQ(steps, (std::vector<std::string> { "showWelcome", "scheduleUpdates", "registerMediaCenter", "registerSharingCenter",
                         "startShortcutCenter", "registerNotificationDelegate", "scheduleLibraryOptimization", "makeStatusBarController" }));
    EXPECT_EQ(application->statusBarController(), statusBar);
    EXPECT_NE(application->windowObserver(), nullptr);
    // No window is visible: nothing to bring forward, and the dock icon stays away.
    EXPECT_EQ(application->activations, 0);
    EXPECT_EQ(application->activationPolicy(), platform::ui::ActivationPolicy::accessory);

    // A second completion changes nothing.
    steps.clear();
    storeCompletion();
    EXPECT_TRUE(steps.empty());
}

TEST_F(ApplicationLaunch, TelemetryStaysOffOnlyForExactlyNO)
{
    struct Case {
        std::optional<std::string> value;
        bool starts;
    };
    for (const auto& test : { Case { "NO", false }, Case { "no", true }, Case { "0", true }, Case { std::nullopt, true } }) {
        if (test.value)
            ::setenv("TVR_INTEL", test.value->c_str(), 1);
        else
            ::unsetenv("TVR_INTEL");
        steps.clear();
        application->applicationDidFinishLaunching();
        bool started = std::find(steps.begin(), steps.end(), "startTelemetry") != steps.end();
        EXPECT_EQ(started, test.starts) << test.value.value_or("(absent)");
    }
}

TEST_F(ApplicationLaunch, TheWelcomeWaitsUntilItWasSeenAndAVisibleWindowIsBroughtForward)
{
    Preferences::ui().didWelcome->set(true);
    auto window = platform::ui::Window::make(QRect(20, 20, 200, 100), platform::ui::styleMask::borderless);
    window->orderFront(nullptr);
    application->finishLaunching();
    storeCompletion();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "showWelcome"), 0);
    EXPECT_EQ(application->activations, 1);
    window->close();
}

TEST_F(ApplicationLaunch, TheStandardDefaultsAreRegistered)
{
    Application::Collaborators::standard().registerDefaults();
    EXPECT_EQ(defaults->boolValue("NSApplicationCrashOnExceptions"), std::optional<bool>(true));
    EXPECT_EQ(defaults->boolValue("NSFullScreenMenuItemEverywhere"), std::optional<bool>(false));
}

TEST_F(ApplicationLaunch, TheCensusCountsTheRealStoreAndShowsAFailedCountAsNil)
{
    application->collaborators.setUpStore = [](std::function<void()> completion) { persist::DataStack::setUp(std::move(completion)); };
    auto standardCount = Application::Collaborators::standard().count;
    application->collaborators.count = [standardCount](platform::store::Context& context, const std::string& entity) -> std::int64_t {
        if (entity == "Integration")
            throw std::runtime_error("no such table");
        return standardCount(context, entity);
    };
    application->finishLaunching();
    ASSERT_TRUE(support::pumpUntil([this] { return censusLines() == 3; }, 60s));
    EXPECT_TRUE(logged("[INFO] Found 0 existing media library items."));
    EXPECT_TRUE(logged("[INFO] Found nil existing integrations."));
    EXPECT_TRUE(logged("[INFO] Found 0 existing sharings."));
}

TEST_F(ApplicationLaunch, ReopenBeforeTheStoreOnlyWarnsAndAfterItShowsThePopover)
{
    application->finishLaunching();
    EXPECT_FALSE(application->applicationShouldHandleReopen(false));
    EXPECT_TRUE(logged("[WARN] Attempted to reopen the app while it's still not ready…"));
    EXPECT_EQ(statusBar->popovers, 0);

    storeCompletion();
    log->collector->clear();
    EXPECT_FALSE(application->applicationShouldHandleReopen(true));
    EXPECT_EQ(statusBar->popovers, 1);
    EXPECT_FALSE(logged("Attempted to reopen"));
    EXPECT_FALSE(application->applicationShouldOpenUntitledFile());
}

TEST_F(ApplicationLaunch, OnlyOurOwnIntegrationRedirectReachesTheOAuthClientAndItsCodeIsNeverLogged)
{
    application->finishLaunching();
    application->openURLs(platform::ui::Application::urlsOfArguments(
        { "tavro://integration/cb?code=x&state=y", "https://integration/x", "/tmp/integration", "tavro://library/cb?code=x&state=y" }));
    ASSERT_EQ(redirects.size(), 1u);
    EXPECT_EQ(redirects.front(), "tavro://integration/cb?code=x&state=y");
    for (const auto& line : logLines())
        EXPECT_EQ(line.find("code=x"), std::string::npos) << line;
}

TEST_F(ApplicationLaunch, TerminationIsLoggedOnce)
{
    application->terminate(nullptr);
    application->terminate(nullptr);
    int lines = 0;
    for (const auto& line : logLines())
        lines += line.find("[INFO] Application is terminating…") != std::string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(terminations, 2);
}

TEST_F(ApplicationLaunch, AnEarlierCopyWithTheSameStrippedIdentifierEndsTheLaunchBeforeStageTwo)
{
    struct Case {
        const char* name;
        RunningApplication other;
        bool counts;
    };
    const Case cases[] = {
        { "a beta build of the same program", copy("com.tavro.studio-beta", 400, 8000), true },
        { "a longer identifier", copy("com.tavro.studiox", 400, 8000), false },
        { "no identifier", copy(std::nullopt, 400, 8000), false },
        { "the current process itself", copy("com.tavro.studio", 500, 9000), false },
        { "a copy started later", copy("com.tavro.studio", 600, 9500), false },
        { "a copy started in the same tick with a lower pid", copy("com.tavro.studio-dev", 499, 9000), true },
    };
    for (const auto& test : cases) {
        steps.clear();
        terminations = 0;
        auto fresh = test::CountingApplication::make();
        fresh->collaborators = application->collaborators;
        fresh->setTerminateHook([this] { ++terminations; });
        atLaunch = { current, test.other };
        fresh->finishLaunching();
        if (test.counts) {
            EXPECT_EQ(steps, std::vector<std::string> { "runAlreadyRunningNotice" }) << test.name;
            EXPECT_EQ(terminations, 1) << test.name;
        } else {
            EXPECT_EQ(steps, stage2()) << test.name;
            EXPECT_EQ(terminations, 0) << test.name;
        }
    }
    EXPECT_EQ(Application::strippedIdentifier("com.tavro.studio-beta"), "com.tavro.studio");
    EXPECT_EQ(Application::strippedIdentifier("com.tavro.studio-"), "com.tavro.studio");
    EXPECT_EQ(Application::strippedIdentifier("com.tavro-x.studio"), "com.tavro-x.studio");
}

TEST_F(ApplicationLaunch, ALaterCopyIsRememberedOnceAndItsEndAsksForOnePopover)
{
    auto other = copy("com.tavro.studio-beta", 700, 9900);
    auto unrelated = copy("org.example.editor", 800, 9950);
    application->finishLaunching();
    // Before the store is ready a later copy's end shows nothing: there is no status item.
    running.input.send({ current, other });
    running.input.send({ current });
    EXPECT_EQ(statusBar->popovers, 0);

    storeCompletion();
    running.input.send({ current, other });
    running.input.send({ current, other });
    running.input.send({ current, other, unrelated });
    EXPECT_EQ(statusBar->popovers, 0);
    running.input.send({ current, other });
    EXPECT_EQ(statusBar->popovers, 0);
    running.input.send({ current });
    EXPECT_EQ(statusBar->popovers, 1);
    running.input.send({ current, unrelated });
    running.input.send({ current });
    EXPECT_EQ(statusBar->popovers, 1);
}

}}
}
