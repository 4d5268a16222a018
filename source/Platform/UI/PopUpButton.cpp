#include "Platform/UI/PopUpButton.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QActionEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace platform::ui {

namespace {

constexpr int stateRole = Qt::UserRole + 1;
constexpr int separatorRole = Qt::UserRole + 2;

// Draws an item's state mark in a column of its own, and separators as a line.
class ItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(separatorRole).toBool()) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Mid));
            int y = option.rect.center().y();
            painter->drawLine(option.rect.left() + 4, y, option.rect.right() - 4, y);
            painter->restore();
            return;
        }
        QStyleOptionViewItem shifted = option;
        int column = markWidth(option);
        shifted.rect.adjust(column, 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
        if (index.data(stateRole).toInt() == static_cast<int>(ControlState::on)) {
            // Drawn rather than a glyph, which not every font has.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            // On the highlight, black or white by its lightness: the list's own highlighted-text
            // colour is not always the one its text is drawn in.
            QColor color = option.palette.color(QPalette::Text);
            if (option.state & QStyle::State_Selected)
                color = option.palette.color(QPalette::Highlight).lightnessF() > 0.6 ? Qt::black : Qt::white;
            painter->setPen(QPen(color, 2));
            QRectF mark(option.rect.left() + column / 2.0 - 4, option.rect.center().y() - 4, 8, 8);
            const QPointF check[] = { { mark.left(), mark.center().y() }, { mark.left() + 3, mark.bottom() }, { mark.right(), mark.top() } };
            painter->setBrush(Qt::NoBrush);
            painter->drawPolyline(check, 3);
            painter->restore();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(separatorRole).toBool())
            return { 1, 7 };
        auto size = QStyledItemDelegate::sizeHint(option, index);
        return { size.width() + markWidth(option), size.height() };
    }

private:
    static int markWidth(const QStyleOptionViewItem& option) { return option.fontMetrics.height() + 4; }
};

}

PopUpButton::PopUpButton(QWidget* parent)
    : QComboBox(parent)
    , Control(this)
{
    setItemDelegate(new ItemDelegate(this));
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
    for (const auto& title : titles)
        m_menu->addItem(new MenuItem(title));
}

void PopUpButton::removeAllItems()
{
    for (auto* item : m_menu->items()) {
        m_menu->removeItem(item);
        if (item->parent() == m_menu)
            item->deleteLater();
    }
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
    QComboBox::showPopup();
}

bool PopUpButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menu) {
        auto type = event->type();
        if (type == QEvent::ActionAdded || type == QEvent::ActionRemoved || type == QEvent::ActionChanged)
            reload();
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
    int selected = currentIndex();
    bool wasEmpty = count() == 0;
    auto items = m_menu ? m_menu->items() : std::vector<MenuItem*> {};
    auto* itemModel = new QStandardItemModel(this);
    for (auto* item : items) {
        auto* row = new QStandardItem;
        if (item->isSeparator()) {
            row->setData(true, separatorRole);
            row->setFlags(Qt::NoItemFlags);
        } else {
            row->setText(item->text());
            row->setIcon(item->icon());
            row->setData(item->showsStateImage() ? static_cast<int>(item->state()) : 0, stateRole);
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
