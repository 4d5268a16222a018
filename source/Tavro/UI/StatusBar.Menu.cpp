#include "Tavro/UI/StatusBar.Menu.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Application.Menu.hpp"

#include "Platform/UI/Storyboard.hpp"

#include <vector>

namespace tavro {

void StatusBarMenu::menuWillOpen()
{
    const bool simplified = m_isSimplified;
    for (auto* item : { areaSelectionMenuItem.data(), windowSelectionMenuItem.data(), importMediaMenuItem.data() }) {
        if (item)
            item->setVisible(!simplified);
    }
    if (updateMenuItem)
        updateMenuItem->setVisible(true);
    if (folderMenuItem)
        folderMenuItem->setVisible(!simplified);
}

namespace {

using platform::ui::MenuItem;

template<class Item>
Item* addItem(StatusBarMenu* menu, Item* item)
{
    menu->addItem(item);
    return item;
}

void addSeparator(StatusBarMenu* menu)
{
    auto* item = new MenuItem;
    item->setSeparator(true);
    menu->addItem(item);
}

StatusBarMenu* makeStatusBarMenu()
{
    auto* menu = new StatusBarMenu("Tavro 2");
    menu->areaSelectionMenuItem = addItem(menu, ShortcutMenuItem::make<ToggleAreaSelectionShortcutMenuItem>("Record Area", "toggleAreaSelection:"));
    menu->windowSelectionMenuItem = addItem(menu, ShortcutMenuItem::make<ToggleWindowSelectionShortcutMenuItem>("Record Window", "toggleWindowSelection:"));
    menu->importMediaMenuItem = addItem(menu, new MenuItem("Import…", "importMedia:"));
    menu->folderMenuItem = addItem(menu, new MenuItem("Open Output Folder", "openOutputDirectory:"));
    addSeparator(menu);
    menu->updateMenuItem = addItem(menu, new MenuItem("Check for Updates…", "checkForUpdates:"));
    addItem(menu, new MenuItem("Preferences…", "showPreferences:"));
    addSeparator(menu);
    addItem(menu, new MenuItem("Quit Tavro 2", "terminate:"));
    return menu;
}

}

void registerStatusBarMenuNib()
{
    platform::ui::Nib::registerProvider(Nib(Nib::Name::statusBarMenu).rawValue(), [](QObject*) { return std::vector<QObject*> { makeStatusBarMenu() }; });
}

}
