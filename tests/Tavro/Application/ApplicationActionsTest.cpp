#include "ApplicationTestSupport.hpp"
#include "PreferencesTestSupport.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Shared/Links.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"
#include "Tavro/UI/View/View.OutputDirectory.hpp"
#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/WidgetApplication.hpp"

#include <QObject>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tavro {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Mode = vistrel::ScreenSelection::Mode;

// A sender that names a preference tab, as the menu item adding an account does.
class TabNamingSender final : public QObject, public PreferenceTabViewItemIdentifierProvider {
public:
    explicit TabNamingSender(std::optional<PreferenceTabViewItem::Identifier> identifier) : m_identifier(identifier) { }
    std::optional<PreferenceTabViewItem::Identifier> tabViewItemIdentifier() const override { return m_identifier; }

private:
    std::optional<PreferenceTabViewItem::Identifier> m_identifier;
};

template<class Controller>
std::vector<std::shared_ptr<Controller>> openControllers()
{
    std::vector<std::shared_ptr<Controller>> found;
    for (const auto& window : platform::ui::Application::shared().windows()) {
        if (auto controller = std::dynamic_pointer_cast<Controller>(window->windowController()); controller && window->isVisible())
            found.push_back(controller);
    }
    return found;
}

// The application with its web pages, folders and beeps caught, and the panel, the
// import and the diagnostics export replaced.
class ApplicationActions : public test::PreferencesTest {
protected:
    void SetUp() override
    {
        support::WidgetApplication::application();
        PreferencesTest::SetUp();
        registerStoryboards();
        application = test::CountingApplication::make();
        application->setBeepHook([this] { ++beeps; });
        platform::ui::Workspace::shared().setOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        auto& c = application->collaborators;
        c.chooseImportMedia = [this] {
            ++panels;
            return std::vector<fs::path> {};
        };
        c.toggleSelection = [this](std::optional<Mode> mode) { toggles.push_back(mode); };
    }

    void TearDown() override
    {
        for (const auto& window : platform::ui::Application::shared().windows())
            window->close();
        platform::ui::Workspace::shared().setOpener({});
        application.reset();
        PreferencesTest::TearDown();
    }

    bool perform(const char* selector, QObject* sender = nullptr) { return application->tryToPerform(QString::fromLatin1(selector), sender); }

    std::shared_ptr<test::CountingApplication> application;
    support::TemporaryDirectory output;
    std::vector<QUrl> opened;
    bool importLogged() const
    {
        for (const auto& line : logLines()) {
            if (line.find("[INFO] Tavro.ImportMediaCommand cannot import empty URL list.") != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<std::optional<Mode>> toggles;
    int beeps = 0;
    int panels = 0;
};

TEST_F(ApplicationActions, TheFourteenActionsAnswerUnderTheirSelectorNames)
{
    for (const char* selector : { "showAbout:", "showPrivacy:", "showDocumentation:", "showSupport:", "showPreferences:",
             "toggleAreaSelection:", "toggleWindowSelection:", "importMedia:", "openOutputDirectory:", "openDiagnosticDataDirectory:",
             "openGitHubWebsite:", "openTwitterWebsite:", "openTavroWebsite:", "checkForUpdates:" })
        EXPECT_TRUE(application->respondsTo(QString::fromLatin1(selector))) << selector;
}

TEST_F(ApplicationActions, EachWebActionHandsTheOpenerItsPageAndAMalformedSettingNothing)
{
    struct Case {
        const char* selector;
        std::optional<QUrl> page;
    };
    const Case cases[] = {
        { "showPrivacy:", shared::Links::privacy() },
        { "showDocumentation:", shared::Links::documentation() },
        { "openGitHubWebsite:", shared::Links::tracker() },
        { "openTwitterWebsite:", shared::Links::social() },
        { "openTavroWebsite:", shared::Links::website() },
    };
    for (const auto& test : cases) {
        ASSERT_TRUE(test.page) << test.selector << ": the build names every page";
        opened.clear();
        EXPECT_TRUE(perform(test.selector));
        EXPECT_EQ(opened, std::vector<QUrl> { *test.page }) << test.selector;
    }
    EXPECT_EQ(shared::Links::privacy()->path(), "/privacy");
    EXPECT_EQ(shared::Links::documentation()->path(), "/docs");

    opened.clear();
    application->collaborators.websitePage = [] { return shared::Links::webAddress("not a web address"); };
    application->collaborators.privacyPage = [] { return shared::Links::webAddress("file:///etc/passwd"); };
    perform("openTavroWebsite:");
    perform("showPrivacy:");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(beeps, 0);
}

TEST_F(ApplicationActions, ShowPreferencesSelectsTheTabASenderNamesAndOtherwiseLeavesTheTab)
{
    perform("showPreferences:", nullptr);
    auto windows = openControllers<PreferenceWindowController>();
    ASSERT_EQ(windows.size(), 1u);
    auto tabs = std::dynamic_pointer_cast<PreferenceTabViewController>(windows.front()->window()->contentViewController());
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->tabViewItemIdentifiers(), (std::vector<QString> { "general", "capture", "export", "sharing", "shortcut" }));
    EXPECT_EQ(tabs->selectedTabViewItemIdentifier(), PreferenceTabViewItem::Identifier::general);

    TabNamingSender exportTab(PreferenceTabViewItem::Identifier::exportTab);
    perform("showPreferences:", &exportTab);
    EXPECT_EQ(openControllers<PreferenceWindowController>(), windows);
    EXPECT_EQ(tabs->selectedTabViewItemIdentifier(), PreferenceTabViewItem::Identifier::exportTab);

    platform::ui::MenuItem plain(QStringLiteral("Preferences…"));
    perform("showPreferences:", &plain);
    TabNamingSender naming(std::nullopt);
    perform("showPreferences:", &naming);
    EXPECT_EQ(tabs->selectedTabViewItemIdentifier(), PreferenceTabViewItem::Identifier::exportTab);
    EXPECT_EQ(PreferenceTabViewItem::fromRawValue("export"), PreferenceTabViewItem::Identifier::exportTab);
    EXPECT_EQ(PreferenceTabViewItem::fromRawValue("Export"), std::nullopt);
}

TEST_F(ApplicationActions, ImportMediaWithTheOutputFolderAsksForFilesAndImportsEvenAnEmptyChoice)
{
    Preferences::general().outputDirectoryURL->set(fs::path(output.path()));
    perform("importMedia:");
    EXPECT_EQ(panels, 1);
    // The import command runs a turn later, with the empty list.
    EXPECT_TRUE(support::pumpUntil([this] { return importLogged(); }, 60s));
    EXPECT_TRUE(openControllers<OutputDirectoryWindowController>().empty());
}

TEST_F(ApplicationActions, ImportMediaWithoutTheOutputFolderShowsItsWindowAndNoPanel)
{
    perform("importMedia:");
    EXPECT_EQ(panels, 0);
    EXPECT_EQ(openControllers<OutputDirectoryWindowController>().size(), 1u);
    // An import would run a turn later: every block due by now has run.
    ASSERT_TRUE(support::drainDelayedMainQueue());
    EXPECT_FALSE(importLogged());
}

TEST_F(ApplicationActions, OpenOutputDirectoryOpensTheFolderOrBeepsWhenTheChooserIsCancelled)
{
    bool cancelled = false;
    platform::foundation::MainQueue::async([&] {
        auto modal = platform::ui::Application::shared().modalWindow();
        auto dialog = modal ? std::dynamic_pointer_cast<OutputDirectoryWindowController>(modal->windowController()) : nullptr;
        if (!dialog)
            return platform::ui::Application::shared().abortModal();
        cancelled = true;
        // Closed without a choice: no folder to open.
        modal->close();
    });
    perform("openOutputDirectory:");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(opened.empty());

    Preferences::general().outputDirectoryURL->set(fs::path(output.path()));
    perform("openOutputDirectory:");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(opened, std::vector<QUrl> { QUrl::fromLocalFile(QString::fromStdString(output.path())) });
}

TEST_F(ApplicationActions, OpenDiagnosticDataDirectoryOpensTheFilesFolderOrBeeps)
{
    support::TemporaryDirectory other;
    struct Case {
        const char* name;
        std::vector<fs::path> files;
        std::optional<fs::path> folder;
    };
    const Case cases[] = {
        { "one folder", { fs::path(output.path()) / "App Logs.txt", fs::path(output.path()) / "System Info.txt" }, fs::path(output.path()) },
        { "two folders", { fs::path(output.path()) / "App Logs.txt", fs::path(other.path()) / "System Info.txt" }, std::nullopt },
        { "no files", {}, std::nullopt },
    };
    for (const auto& test : cases) {
        opened.clear();
        beeps = 0;
        application->collaborators.exportDiagnosticData = [&](std::function<void(std::vector<fs::path>)> handler) { handler(test.files); };
        perform("openDiagnosticDataDirectory:");
        if (test.folder) {
            EXPECT_EQ(opened, std::vector<QUrl> { QUrl::fromLocalFile(QString::fromStdString(test.folder->string())) }) << test.name;
            EXPECT_TRUE(opened.front().isLocalFile()) << test.name;
            EXPECT_EQ(beeps, 0) << test.name;
        } else {
            EXPECT_TRUE(opened.empty()) << test.name;
            EXPECT_EQ(beeps, 1) << test.name;
        }
    }
}

TEST_F(ApplicationActions, TheSelectionTogglesRunTheToggleCommandForTheirModeEachTime)
{
    perform("toggleAreaSelection:");
    perform("toggleAreaSelection:");
    perform("toggleWindowSelection:");
    EXPECT_EQ(toggles, (std::vector<std::optional<Mode>> { Mode::area, Mode::area, Mode::window }));
}

}}
}
