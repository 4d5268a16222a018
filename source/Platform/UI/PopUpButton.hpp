#pragma once

#include "Platform/UI/Control.hpp"
#include "Platform/UI/Menu.hpp"

#include <QComboBox>
#include <QPointer>
#include <QStringList>

namespace platform::ui {

// A pop-up button: a combo box whose items are the MenuItems of its menu — their
// title, image and enabled flag, separators — drawn by the style as menu items, with
// its check mark beside the current item and every item switched on (unless an item
// shows no state). Changes to the menu and its items show at once. The action
// goes when the user chooses an item, never when code selects one. Main thread only.
class PopUpButton : public QComboBox, public Control {
    Q_OBJECT

public:
    explicit PopUpButton(QWidget* parent = nullptr);

    Menu* menu() const { return m_menu; }
    // Shows `menu`'s items; a menu without a parent becomes the button's.
    void setMenu(Menu* menu);

    void addItems(const QStringList& titles);
    void removeAllItems();
    int numberOfItems() const { return count(); }
    MenuItem* itemAt(int index) const;
    std::vector<MenuItem*> itemArray() const { return m_menu->items(); }

    int indexOfSelectedItem() const { return currentIndex(); }
    // −1 selects nothing.
    void selectItem(int index);
    MenuItem* selectedItem() const { return itemAt(currentIndex()); }

    // The selected index; empty when nothing is selected.
    std::any objectValue() const override;
    void setObjectValue(std::any value) override;
    double doubleValue() const override { return currentIndex(); }
    void setDoubleValue(double value) override { selectItem(static_cast<int>(value)); }
    QString stringValue() const override { return currentText(); }

    // Stands for the press that opens the menu.
    void showPopup() override;

    // Changes to the menu made while a batch lives show once, when the last batch
    // ends; outside a batch every change shows at once.
    class Batch {
    public:
        explicit Batch(PopUpButton& button);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        QPointer<PopUpButton> m_button;
    };

    // How many times the list was built, for the tests of batching.
    int reloadCount() const { return m_reloads; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload();

    QPointer<Menu> m_menu;
    bool m_reloading = false;
    bool m_reloadPending = false;
    int m_batchDepth = 0;
    int m_reloads = 0;
};

}
