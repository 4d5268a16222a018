#include "Platform/UI/Menu.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/SharedHandle.hpp"

namespace platform::ui {

Menu::Menu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    QObject::connect(this, &QMenu::aboutToShow, this, &Menu::aboutToOpen);
}

void Menu::addItem(MenuItem* item)
{
    insertItem(item, static_cast<int>(actions().size()));
}

void Menu::insertItem(MenuItem* item, int index)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto present = actions();
    QAction* before = index >= 0 && index < present.size() ? present.at(index) : nullptr;
    insertAction(before, item);
    if (!item->parent())
        item->setParent(this);
    item->m_menu = this;
}

void Menu::removeItem(MenuItem* item)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    removeAction(item);
    if (item->m_menu == this)
        item->m_menu = nullptr;
}

std::vector<MenuItem*> Menu::items() const
{
    std::vector<MenuItem*> found;
    for (auto* action : actions()) {
        if (auto* item = qobject_cast<MenuItem*>(action))
            found.push_back(item);
    }
    return found;
}

MenuItem* Menu::item(int tag) const
{
    for (auto* item : items()) {
        if (item->tag() == tag)
            return item;
    }
    return nullptr;
}

void Menu::update()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    for (auto* item : items())
        item->validate();
}

void Menu::aboutToOpen()
{
    menuWillOpen();
    update();
    platform::foundation::NotificationCenter::defaultCenter().post("NSMenuDidBeginTrackingNotification", sharedHandle(this));
}

void Menu::popUp(QPoint point, QWidget* view)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    exec(view ? view->mapToGlobal(point) : point);
}

}
