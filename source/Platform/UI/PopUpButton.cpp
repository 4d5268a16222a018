#include "Platform/UI/PopUpButton.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QAbstractItemView>
#include <QActionEvent>
#include <QApplication>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionMenuItem>
#include <QStyledItemDelegate>

namespace platform::ui {

namespace {

constexpr int checkedRole = Qt::UserRole + 1;
constexpr int separatorRole = Qt::UserRole + 2;
constexpr int showsStateRole = Qt::UserRole + 3;

// Each item drawn as the style draws a menu item, check mark and separator included,
// so the list looks like the desktop's menus. The style is asked on behalf of the
// list, not the combo box: some styles leave out check marks in a combo box's list.
class MenuItemDelegate : public QStyledItemDelegate {
public:
    explicit MenuItemDelegate(QComboBox* combo)
        : QStyledItemDelegate(combo)
        , m_combo(combo)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        auto item = menuOption(option, index);
        const QWidget* widget = option.widget;
        auto* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_MenuItem, &item, painter, widget);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        auto item = menuOption(option, index);
        const QWidget* widget = option.widget;
        auto* style = widget ? widget->style() : QApplication::style();
        QSize content(item.fontMetrics.horizontalAdvance(item.text), item.fontMetrics.height());
        if (!item.icon.isNull())
            content.rwidth() += item.maxIconWidth;
        return style->sizeFromContents(QStyle::CT_MenuItem, &item, content, widget);
    }

private:
    QStyleOptionMenuItem menuOption(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionMenuItem item;
        item.initFrom(option.widget ? option.widget : static_cast<const QWidget*>(m_combo.data()));
        item.rect = option.rect;
        item.font = m_combo ? m_combo->font() : option.font;
        item.fontMetrics = QFontMetrics(item.font);
        item.palette = option.palette;
        item.state = QStyle::State_None;
        if (option.state & QStyle::State_Enabled)
            item.state |= QStyle::State_Enabled;
        if (option.state & QStyle::State_Selected)
            item.state |= QStyle::State_Selected;
        if (index.data(separatorRole).toBool()) {
            item.menuItemType = QStyleOptionMenuItem::Separator;
            return item;
        }
        item.menuItemType = QStyleOptionMenuItem::Normal;
        item.text = index.data(Qt::DisplayRole).toString();
        item.maxIconWidth = option.decorationSize.width() + 4;
        item.reservedShortcutWidth = 0;
        item.menuHasCheckableItems = true;
        // The current item, or an item switched on, carries the mark; an item that
        // shows no state never does. The mark takes the place of the item's image in
        // the column styles keep for either, since styles draw no mark beside an image.
        const bool shows = index.data(showsStateRole).toBool();
        item.checked = shows && (index.data(checkedRole).toBool() || (m_combo && m_combo->currentIndex() == index.row()));
        item.checkType = item.checked ? QStyleOptionMenuItem::NonExclusive : QStyleOptionMenuItem::NotCheckable;
        if (!item.checked)
            item.icon = index.data(Qt::DecorationRole).value<QIcon>();
        return item;
    }

    QPointer<QComboBox> m_combo;
};

}

PopUpButton::PopUpButton(QWidget* parent)
    : QComboBox(parent)
    , Control(this)
{
    setItemDelegate(new MenuItemDelegate(this));
    setMenu(new Menu({}, this));
    sendsActionOnUserChange(*this, this);
}

void PopUpButton::setMenu(Menu* menu)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!menu || menu == m_menu)
        return;
    if (m_menu)
        m_menu->removeEventFilter(this);
    m_menu = menu;
    if (!menu->parent())
        menu->setParent(this, menu->windowFlags());
    menu->installEventFilter(this);
    reload();
}

void PopUpButton::addItems(const QStringList& titles)
{
    Batch batch(*this);
    for (const auto& title : titles)
        m_menu->addItem(new MenuItem(title));
}

void PopUpButton::removeAllItems()
{
    Batch batch(*this);
    for (auto* item : m_menu->items()) {
        m_menu->removeItem(item);
        if (item->parent() == m_menu)
            item->deleteLater();
    }
}

PopUpButton::Batch::Batch(PopUpButton& button)
    : m_button(&button)
{
    ++button.m_batchDepth;
}

PopUpButton::Batch::~Batch()
{
    if (!m_button)
        return;
    if (--m_button->m_batchDepth == 0 && m_button->m_reloadPending)
        m_button->reload();
}

MenuItem* PopUpButton::itemAt(int index) const
{
    auto items = m_menu->items();
    return index >= 0 && index < static_cast<int>(items.size()) ? items[index] : nullptr;
}

void PopUpButton::selectItem(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

std::any PopUpButton::objectValue() const
{
    if (currentIndex() < 0)
        return {};
    return currentIndex();
}

void PopUpButton::setObjectValue(std::any value)
{
    if (auto* index = std::any_cast<int>(&value))
        selectItem(*index);
    else if (auto* number = std::any_cast<double>(&value))
        selectItem(static_cast<int>(*number));
    else
        selectItem(-1);
}

void PopUpButton::showPopup()
{
    if (m_menu)
        m_menu->update();
    // The list is as wide as the button or its texts, whichever is wider, which leaves
    // out the mark's column: a button narrower than its widest item as the list draws
    // it would cut every text off.
    auto* list = view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
    QComboBox::showPopup();
}

bool PopUpButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menu) {
        auto type = event->type();
        if (type == QEvent::ActionAdded || type == QEvent::ActionRemoved || type == QEvent::ActionChanged) {
            // Inside a batch the list is built once, when the batch ends.
            if (m_batchDepth > 0)
                m_reloadPending = true;
            else
                reload();
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void PopUpButton::reload()
{
    // Selection changes made here are the button's own, not the user's; a reload runs
    // for every change of an item, so nested changes wait for the outer one.
    if (m_reloading)
        return;
    m_reloading = true;
    m_reloadPending = false;
    ++m_reloads;
    int selected = currentIndex();
    bool wasEmpty = count() == 0;
    auto items = m_menu ? m_menu->items() : std::vector<MenuItem*> {};
    auto* itemModel = new QStandardItemModel(this);
    for (auto* item : items) {
        auto* row = new QStandardItem;
        if (item->isSeparator()) {
            row->setData(true, separatorRole);
            row->setData(QStringLiteral("separator"), Qt::AccessibleDescriptionRole);
            row->setFlags(Qt::NoItemFlags);
        } else {
            row->setText(item->text());
            row->setIcon(item->icon());
            row->setData(item->state() == ControlState::on, checkedRole);
            row->setData(item->showsStateImage(), showsStateRole);
            row->setFlags(item->isEnabled() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
        }
        itemModel->appendRow(row);
    }
    // The combo box deletes its previous model, which it parents.
    {
        QSignalBlocker blocker(this);
        setModel(itemModel);
        // The selection stays where it was; items added to an empty button select the first.
        if (selected >= count() || (wasEmpty && selected < 0))
            selected = count() ? 0 : -1;
        setCurrentIndex(selected);
    }
    m_reloading = false;
    update();
}

}
