#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

namespace tavro {

// The application's place in the system tray: an icon whose menu holds the main menu's
// items. A tray-less desktop (or a bare X server) shows nothing and says so once.
// The library popover is not built yet: asking for it is only logged, and the import
// panel it would open is the application's import action. Main thread only.
class StatusBarController {
public:
    // Over `mainMenu`'s items; none gives a menu with Quit alone.
    static std::shared_ptr<StatusBarController> make(QMenu* mainMenu = nullptr);
    virtual ~StatusBarController();
    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    // Logs "Library popover requested."; with the import panel asked for, sends
    // "importMedia:" to the application.
    virtual void showPopover(std::optional<bool> withImportPanel);

    // The tray icon, none without a system tray.
    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    QMenu* menu() const { return m_menu.get(); }

protected:
    StatusBarController() = default;

private:
    void setUp(QMenu* mainMenu);

    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
};

}
