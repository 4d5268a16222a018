#include "Tavro/Application/Application.hpp"

#include "Platform/System/Updater.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"
#include "Tavro/Intel/Intel.Intercom.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"
#include "Tavro/UI/View/View.About.hpp"

namespace tavro {

using Mode = vistrel::ScreenSelection::Mode;

// The application menu's actions, under the selector names its items send.
void Application::addMenuActions()
{
    addAction("showAbout:", [](QObject*) { construct<AboutWindowController>()->showWindow(nullptr); });
    addAction("showPrivacy:", [this](QObject*) { openWebPage(collaborators.privacyPage); });
    addAction("showDocumentation:", [this](QObject*) { openWebPage(collaborators.documentationPage); });
    addAction("showSupport:", [](QObject*) { Intercom::defaultInstance()->contact(std::nullopt); });
    addAction("showPreferences:", [this](QObject* sender) { showPreferences(sender); });
    addAction("toggleAreaSelection:", [this](QObject*) { collaborators.toggleSelection(Mode::area); });
    addAction("toggleWindowSelection:", [this](QObject*) { collaborators.toggleSelection(Mode::window); });
    addAction("importMedia:", [this](QObject*) { importMedia(); });
    addAction("openOutputDirectory:", [this](QObject*) { openOutputDirectory(); });
    addAction("openDiagnosticDataDirectory:", [this](QObject*) { openDiagnosticDataDirectory(); });
    addAction("openGitHubWebsite:", [this](QObject*) { openWebPage(collaborators.trackerPage); });
    addAction("openTwitterWebsite:", [this](QObject*) { openWebPage(collaborators.socialPage); });
    addAction("openTavroWebsite:", [this](QObject*) { openWebPage(collaborators.websitePage); });
    addAction("checkForUpdates:", [](QObject*) { platform::system::Updater::shared().checkForUpdates(nullptr); });
}

void Application::openWebPage(const std::function<std::optional<QUrl>()>& page)
{
    // A setting that forms no web address opens nothing, silently.
    if (auto url = page ? page() : std::nullopt)
        platform::ui::Workspace::shared().open(*url);
}

void Application::showPreferences(QObject* sender)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto controller = construct<PreferenceWindowController>();
    controller->showWindow(nullptr);
    auto* provider = dynamic_cast<PreferenceTabViewItemIdentifierProvider*>(sender);
    auto identifier = provider ? provider->tabViewItemIdentifier() : std::nullopt;
    if (!identifier || !controller->isWindowLoaded())
        return;
    if (auto tabs = std::dynamic_pointer_cast<PreferenceTabViewController>(controller->window()->contentViewController()))
        tabs->selectTabViewItem(PreferenceTabViewItem::rawValue(*identifier));
}

void Application::importMedia()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // Without a usable output folder its window is up already; nothing more here.
    if (!Preferences::general().canOutput(true))
        return;
    collaborators.importMedia(collaborators.chooseImportMedia());
}

void Application::openOutputDirectory()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto folder = Preferences::general().outputDirectory(true, true, nullptr))
        platform::ui::Workspace::shared().openFile(QString::fromStdString(folder->string()));
    else
        beep();
}

void Application::openDiagnosticDataDirectory()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    std::weak_ptr<Application> weak = weak_from_this();
    collaborators.exportDiagnosticData([weak](std::vector<std::filesystem::path> files) {
        if (auto folder = commonFolder(&files))
            platform::ui::Workspace::shared().openFile(QString::fromStdString(folder->string()));
        else if (auto self = weak.lock())
            self->beep();
    });
}

}
