#pragma once

#include "Platform/UI/MenuItem.hpp"

#include <QMenu>

#include <vector>

namespace platform::ui {

// A menu of MenuItems. Before it shows, every item with an action is validated from
// the responder chain (a disabled QAction also blocks its shortcut, so key
// equivalents are validated before they fire as well); opening posts
// "NSMenuDidBeginTrackingNotification" with the menu as object. Main thread only.
class Menu : public QMenu {
    Q_OBJECT

public:
    explicit Menu(const QString& title = {}, QWidget* parent = nullptr);

    void addItem(MenuItem* item);
    void insertItem(MenuItem* item, int index);
    void removeItem(MenuItem* item);
    std::vector<MenuItem*> items() const;
    MenuItem* item(int tag) const;
    // Validates every item now.
    void update();
    // Shows the menu at `point` of `view` (screen coordinates without a view) and
    // returns when it closes, as AppKit's pop-up does.
    void popUp(QPoint point, QWidget* view);
    // Adjusts key equivalents that depend on the moment (which window is key). Asked
    // before a pressed key is matched against the items' keys, since keys act without
    // the menu opening; a subclass's menuWillOpen may ask for it as well.
    virtual void updateKeyEquivalents() { }

protected:
    virtual void menuWillOpen() { }

private:
    void aboutToOpen();
};

}
