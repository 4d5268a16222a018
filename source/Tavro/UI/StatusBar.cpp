#include "Tavro/UI/StatusBar.hpp"

#include "Internal/Log/Logger.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/MainThread.hpp"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

namespace tavro {

std::shared_ptr<StatusBarController> StatusBarController::make(QMenu* mainMenu)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    std::shared_ptr<StatusBarController> controller(new StatusBarController());
    controller->setUp(mainMenu);
    return controller;
}

StatusBarController::~StatusBarController() = default;

void StatusBarController::setUp(QMenu* mainMenu)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        internal::Logger::defaultInstance()->logInfo("No system tray is available: the status item is not shown.");
        return;
    }
    m_menu = std::make_unique<QMenu>();
    if (mainMenu) {
        // The actions are shared, so the tray's items follow the main menu's changes.
        for (auto* action : mainMenu->actions())
            m_menu->addAction(action);
    } else {
        QObject::connect(m_menu->addAction(QStringLiteral("Quit Tavro 2")), &QAction::triggered, m_menu.get(), [] {
            platform::ui::Application::shared().sendAction(QStringLiteral("terminate:"), nullptr, nullptr);
        });
    }
    m_statusItem = std::make_unique<QSystemTrayIcon>();
    m_statusItem->setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
    m_statusItem->setToolTip(QStringLiteral("Tavro 2"));
    m_statusItem->setContextMenu(m_menu.get());
    m_statusItem->show();
}

void StatusBarController::showPopover(std::optional<bool> withImportPanel)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    internal::Logger::defaultInstance()->logInfo("Library popover requested.");
    if (withImportPanel.value_or(false))
        platform::ui::Application::shared().sendAction(QStringLiteral("importMedia:"), nullptr, nullptr);
}

}
