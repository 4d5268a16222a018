#pragma once

#include "Tavro/UI/Component/Component.Menu.hpp"

#include "Platform/UI/MenuItem.hpp"

#include <QPointer>

namespace tavro {

// The menu of the "status-bar-menu" nib, loaded twice: in full for the tray item, and
// simplified as the library's own menu, which leaves out the capture, import and
// folder items. Each time it opens it shows or hides its known items by its flag; an
// outlet that is not connected is skipped. Main thread only.
class StatusBarMenu : public Menu {
    Q_OBJECT

public:
    using Menu::Menu;

    // Weak outlets: the menu's item list owns the items.
    QPointer<platform::ui::MenuItem> areaSelectionMenuItem;
    QPointer<platform::ui::MenuItem> windowSelectionMenuItem;
    QPointer<platform::ui::MenuItem> importMediaMenuItem;
    QPointer<platform::ui::MenuItem> updateMenuItem;
    QPointer<platform::ui::MenuItem> folderMenuItem;

    // Read when the menu opens; setting it changes nothing at once.
    bool isSimplified() const { return m_isSimplified; }
    void setSimplified(bool simplified) { m_isSimplified = simplified; }

    // Applies the flag to the five items (the menu is its own delegate only).
    void menuWillOpen() override;

private:
    bool m_isSimplified = false;
};

// Registers the "status-bar-menu" nib: a StatusBarMenu with its five outlets connected,
// then Preferences… and Quit, the tray item being the program's one lasting way in.
void registerStatusBarMenuNib();

}
