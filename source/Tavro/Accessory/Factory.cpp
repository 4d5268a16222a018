#include "Tavro/Accessory/Factory.hpp"

#include "Tavro/Application/Application.Menu.hpp"
#include "Tavro/UI/View/Document/View.Document.Preference.hpp"
#include "Tavro/UI/View/Document/View.Document.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.Menu.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.hpp"
#include "Tavro/UI/StatusBar.Menu.hpp"
#include "Tavro/UI/View/Library/View.Library.Controller.hpp"
#include "Tavro/UI/View/Library/View.Library.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Preference.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Shield.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Toolset.hpp"
#include "Tavro/UI/View/Tooltip/View.Tooltip.hpp"
#include "Tavro/UI/View/View.Crash.hpp"
#include "Tavro/UI/View/View.Help.hpp"
#include "Tavro/UI/View/View.OutputDirectory.hpp"
#include "Tavro/UI/View/View.Permission.hpp"
#include "Tavro/UI/View/View.UnsupportedFileType.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Browser.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Detail.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Instruction.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Service.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.hpp"

#include <QMetaObject>

namespace tavro {

void registerStoryboards()
{
    using platform::ui::Storyboard;
    // The nib of the application's main menu.
    registerMainMenuNib();
    registerLibraryTableCellMenuNib();
    registerStatusBarMenuNib();
    // The scenes of each storyboard come with the windows that use them.
    Storyboard::registerProvider("main", [](Storyboard& storyboard) {
        addOutputDirectoryScenes(storyboard);
        addHelpScenes(storyboard);
        addPermissionScenes(storyboard);
        addAuxiliaryWindowScenes(storyboard);
        addUnsupportedFileTypeScenes(storyboard);
    });
    Storyboard::registerProvider("document", [](Storyboard& storyboard) {
        addDocumentScenes(storyboard);
        addDocumentPreferenceScenes(storyboard);
    });
    Storyboard::registerProvider("tooltip", [](Storyboard& storyboard) { registerTooltipScenes(storyboard); });
    Storyboard::registerProvider("selector", [](Storyboard& storyboard) {
        addShieldScenes(storyboard);
        addToolsetScenes(storyboard);
        addSelectorPreferenceScenes(storyboard);
    });
    Storyboard::registerProvider("preference", [](Storyboard& storyboard) {
        addPreferenceScenes(storyboard);
        addIntegrationInstructionScenes(storyboard);
        addIntegrationServiceSelectionScenes(storyboard);
        addIntegrationBrowserScenes(storyboard);
        addIntegrationDetailScenes(storyboard);
    });
    Storyboard::registerProvider("library", [](Storyboard& storyboard) {
        addLibraryTableScenes(storyboard);
        addLibraryTableCellScenes(storyboard);
        addLibraryScenes(storyboard);
        addLibraryControllerScenes(storyboard);
    });
    Storyboard::registerProvider("welcome", [](Storyboard& storyboard) { addWelcomeScenes(storyboard); });
}

namespace detail {

std::string bareClassName(const QMetaObject& type)
{
    std::string name = type.className();
    auto separator = name.rfind("::");
    return separator == std::string::npos ? name : name.substr(separator + 2);
}

void cannotConstruct(const std::string& bareName)
{
    sturdel::fatal("Cannot construct storyboard controller for " + bareName + " or any of it's parents.");
}

void retainUntilWindowCloses(const std::shared_ptr<platform::ui::WindowController>& controller)
{
    if (!controller->isWindowLoaded())
        return;
    auto window = controller->window();
    // The connection holds the controller; it goes with the first close (or the window).
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window.get(), &platform::ui::Window::closeCalls, window.get(), [held = controller, connection]() mutable {
        QObject::disconnect(*connection);
    });
}

}

std::optional<Nib> Nib::fromRawValue(const QString& rawValue)
{
    for (auto name : { Name::libraryTableCellMenu, Name::statusBarMenu }) {
        if (Nib(name).rawValue() == rawValue)
            return Nib(name);
    }
    return std::nullopt;
}

QString Nib::rawValue() const
{
    switch (m_name) {
    case Name::libraryTableCellMenu:
        return "library-table-cell-menu";
    case Name::statusBarMenu:
        return "status-bar-menu";
    }
    return {};
}

std::shared_ptr<platform::ui::Nib> Nib::construct() const
{
    return platform::ui::Nib::named(rawValue());
}

QString rawValue(Resource resource)
{
    switch (resource) {
    case Resource::acknowledgements:
        return "acknowledgements";
    case Resource::changelog:
        return "changelog";
    case Resource::datamodel:
        return "datamodel";
    case Resource::storyboard:
        return "storyboard";
    }
    return {};
}

}
