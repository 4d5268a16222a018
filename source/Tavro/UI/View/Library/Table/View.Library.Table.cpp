#include "Tavro/UI/View/Library/Table/View.Library.Table.hpp"

#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.Menu.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.hpp"

#include "Bindle/Observe.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/CollectionDiff.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/Storyboard.hpp"

#include <algorithm>
#include <utility>


#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QResizeEvent>

namespace tavro {

namespace {

using platform::ui::SystemColor;

// The platform's darkening of a colour by a level: that much of the way towards black.
QColor shadow(const QColor& color, double level)
{
    auto rgb = color.toRgb();
    return QColor::fromRgbF(static_cast<float>(rgb.redF() * (1 - level)), static_cast<float>(rgb.greenF() * (1 - level)),
        static_cast<float>(rgb.blueF() * (1 - level)), rgb.alphaF());
}

// The one-point band along the bottom edge of `rect`.
void drawSeparator(QPainter& painter, const QRect& rect, const QColor& color, bool isSelected)
{
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), LibraryTableView::separatorColor(color, isSelected));
}

// The strip above row 0: flipped and one point high, so its whole height is the band.
class LibraryTableBackgroundView : public QWidget {
public:
    explicit LibraryTableBackgroundView(LibraryTableView* table) : m_table(table) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_table)
            return;
        QPainter painter(this);
        drawSeparator(painter, rect(), m_table->gridColor(), m_table->isRowSelected(0));
    }

private:
    QPointer<LibraryTableView> m_table;
};

}

LibraryTableView::LibraryTableView(QWidget* parent) : InteractiveTableView(parent)
{
    initSubviews();
}

void LibraryTableView::initSubviews()
{
    m_backgroundView = new LibraryTableBackgroundView(this);
    placeBackgroundView();
}

void LibraryTableView::placeBackgroundView()
{
    // Directly above row 0 in document coordinates: seen inside the top inset.
    addFloatingSubview(m_backgroundView, QRect(0, -1, viewport()->width(), 1));
}

QColor LibraryTableView::separatorColor(const QColor& gridColor, bool isSelected)
{
    return isSelected ? shadow(gridColor, 0.075) : gridColor;
}

void LibraryTableView::selectRowIndexes(const IndexSet& indexes, bool byExtendingSelection)
{
    TableView::selectRowIndexes(indexes, byExtendingSelection);
    m_backgroundView->update();
}

void LibraryTableView::deselectRow(int row)
{
    TableView::deselectRow(row);
    m_backgroundView->update();
}

void LibraryTableView::deselectAll(QObject* sender)
{
    TableView::deselectAll(sender);
    m_backgroundView->update();
}

void LibraryTableView::rowsDidChange(const platform::ui::TableRowChanges& changes)
{
    // The selection moves with its rows, so row 0 may have become selected or not.
    TableView::rowsDidChange(changes);
    m_backgroundView->update();
}

void LibraryTableView::resizeEvent(QResizeEvent* event)
{
    InteractiveTableView::resizeEvent(event);
    placeBackgroundView();
}

void LibraryTableView::keyPressEvent(QKeyEvent* event)
{
    // Return opens the selected items in the editor, through the responder chain as the
    // menus' actions go, in the window and in the tray's popover alike.
    bool const isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !selectedRowIndexes().empty()) {
        platform::ui::Application::shared().sendAction("edit:", nullptr, this);
        return;
    }
    InteractiveTableView::keyPressEvent(event);
}

void LibraryTableView::drawGrid(QPainter& painter, const QRect& clipRect)
{
    // Once the rows fill the view their own separators are the only lines.
    auto margins = contentInsets();
    if (viewport()->height() - margins.top() - margins.bottom() > intrinsicContentHeight())
        InteractiveTableView::drawGrid(painter, clipRect);
}

LibraryTableRowView::LibraryTableRowView(QWidget* parent) : TableRowView(parent)
{
    setAutoFillBackground(true);
}

void LibraryTableRowView::drawSelection(QPainter& painter, const QRect& rect)
{
    auto color = systemColor(SystemColor::text, platform::ui::effectiveAppearance(this));
    color.setAlphaF(0.075f);
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), rect.height() - 1), color);
}

void LibraryTableRowView::drawSeparator(QPainter& painter, const QRect& rect)
{
    auto* table = tableView();
    if (!table)
        return;
    tavro::drawSeparator(painter, rect, table->gridColor(), isSelected() || isNextRowSelected());
}

namespace {

// Equal cell view models stand for the same item: bound ones hash by it.
std::size_t cellHash(const std::shared_ptr<LibraryTableCellViewModel>& model)
{
    if (auto* bound = dynamic_cast<const BoundLibraryTableCellViewModel*>(model.get()))
        return std::hash<const void*>()(bound->media().get());
    return std::hash<const void*>()(model.get());
}

bool cellEqual(const std::shared_ptr<LibraryTableCellViewModel>& left, const std::shared_ptr<LibraryTableCellViewModel>& right)
{
    return left && right ? *left == *right : left == right;
}

}

const std::vector<QString>& LibraryTableViewController::itemActions()
{
    static const std::vector<QString> selectors { "reveal:", "edit:", "copy:", "delete:", "exportGIF:", "exportMP4:", "exportMOV:" };
    return selectors;
}

void LibraryTableViewController::initialize()
{
    using Action = void (LibraryTableViewModel::*)(const Rows&);
    const std::pair<const char*, Action> actions[] = {
        { "reveal:", &LibraryTableViewModel::reveal },
        { "edit:", &LibraryTableViewModel::edit },
        { "copy:", &LibraryTableViewModel::copy },
        { "delete:", &LibraryTableViewModel::deleteRows },
        { "exportGIF:", &LibraryTableViewModel::exportGIF },
        { "exportMP4:", &LibraryTableViewModel::exportMP4 },
        { "exportMOV:", &LibraryTableViewModel::exportMOV },
    };
    for (auto [selector, action] : actions)
        addAction(selector, [this, action](QObject* sender) { perform(sender, action); });
}

void LibraryTableViewController::loadView()
{
    auto* table = new LibraryTableView;
    table->addTableColumn({ "item", 320, 100 });
    table->setRowHeight(libraryTableRowHeight);
    table->setAllowsMultipleSelection(true);
    table->setDelegate(std::shared_ptr<platform::ui::TableViewDelegate>(shared_from_this(), this));
    m_tableView = table;
    setView(table);
}

void LibraryTableViewController::viewDidLoad()
{
    ModelViewController::viewDidLoad();
    // Ages change with the time alone: the shown rows read theirs again twice a minute.
    auto* ages = new QTimer(m_tableView);
    ages->setInterval(30'000);
    connect(ages, &QTimer::timeout, this, [this] { refreshTimestamps(); });
    ages->start();
    setModel(BoundLibraryTableViewModel::make());
}

void LibraryTableViewController::refreshTimestamps()
{
    if (!m_tableView)
        return;
    for (auto* rowView : m_tableView->viewport()->findChildren<platform::ui::TableRowView*>(Qt::FindDirectChildrenOnly)) {
        if (rowView->isHidden())
            continue;
        for (int column = 0; column < rowView->numberOfColumns(); ++column) {
            auto* cell = qobject_cast<LibraryTableCellView*>(rowView->view(column));
            if (cell && cell->infoViewController())
                cell->infoViewController()->refreshTimestamp();
        }
    }
}

void LibraryTableViewController::viewWillAppear()
{
    ModelViewController::viewWillAppear();
    // The list starts at its first row, just below what the top inset leaves room for.
    auto insets = m_tableView->contentInsets();
    m_tableView->scroll(QPoint(-insets.left(), -insets.top()), false);
    refreshTimestamps();
}

void LibraryTableViewController::setModel(std::shared_ptr<LibraryTableViewModel> model)
{
    ModelViewController::setModel(model);
    // Before the view loads there is no table yet; loading it sets a model again.
    if (m_tableView)
        m_tableView->setDataSource(model);
}

platform::reactive::DisposablePtr LibraryTableViewController::bind(const std::shared_ptr<LibraryTableViewModel>& model)
{
    // The list at binding is loaded from the data source; each later one is animated from
    // the one before it.
    auto previous = std::make_shared<LibraryTableViewModel::Content>(model->content());
    std::weak_ptr<platform::ui::ViewController> weakSelf = weak_from_this();
    return bindle::observe(model->reactiveContent()->signal(), bindle::ObservationMode::ui, [weakSelf, previous, this](const LibraryTableViewModel::Content& next) {
        auto self = weakSelf.lock();
        auto last = std::exchange(*previous, next);
        if (self && m_tableView)
            animate(last, next);
    });
}

void LibraryTableViewController::animate(const LibraryTableViewModel::Content& previous, const LibraryTableViewModel::Content& next)
{
    namespace animation = platform::ui::tableRowAnimation;
    auto rows = platform::foundation::CollectionDiff::rows(previous, next, cellEqual, cellHash);
    auto& table = *m_tableView;
    table.beginUpdates();
    table.removeRows(Rows(rows.deleted.begin(), rows.deleted.end()), animation::slideDown);
    table.insertRows(Rows(rows.inserted.begin(), rows.inserted.end()), animation::slideUp);
    for (auto move : rows.moves)
        table.moveRow(static_cast<int>(move.from), static_cast<int>(move.to));
    table.endUpdates();
    // A moved row shows the new list's model of its item.
    for (auto move : rows.moves)
        table.setObjectValue(static_cast<int>(move.to));
}

std::optional<LibraryTableViewController::Rows> LibraryTableViewController::selection(QObject* sender) const
{
    // An item's own menu acts on that item alone, selected or not.
    auto* item = qobject_cast<platform::ui::MenuItem*>(sender);
    auto* menu = item ? qobject_cast<LibraryTableCellMenu*>(item->menu()) : nullptr;
    if (menu && menu->model()) {
        auto held = model();
        if (!held)
            return std::nullopt;
        auto content = held->content();
        auto found = std::find_if(content.begin(), content.end(), [&](const auto& cell) { return cellEqual(cell, menu->model()); });
        if (found == content.end())
            return std::nullopt;
        return Rows { static_cast<int>(found - content.begin()) };
    }
    const auto& selected = m_tableView->selectedRowIndexes();
    if (selected.empty())
        return std::nullopt;
    return Rows(selected.begin(), selected.end());
}

void LibraryTableViewController::perform(QObject* sender, void (LibraryTableViewModel::*action)(const Rows&))
{
    auto rows = selection(sender);
    if (!rows)
        return;
    if (auto held = model())
        (held.get()->*action)(*rows);
}

std::optional<bool> LibraryTableViewController::validate(QObject* item)
{
    if (auto* menuItem = qobject_cast<platform::ui::MenuItem*>(item)) {
        auto selector = menuItem->action();
        if (std::find(itemActions().begin(), itemActions().end(), selector) == itemActions().end()) {
            auto line = "Attempting to validate unexpected menu item: " + menuItem->text() + " (" + (selector.isEmpty() ? QString("nil") : selector) + ")";
            internal::Logger::defaultInstance()->logError(line.toStdString());
        }
    }
    return !m_tableView->selectedRowIndexes().empty();
}

namespace {

// Rows and cells are kept when they scroll out of sight and given the next row's item:
// building a cell's parts anew for every row that scrolls in is what made scrolling slow.
const QString cellIdentifier = QStringLiteral("LibraryTableCellView");
const QString rowIdentifier = QStringLiteral("LibraryTableRowView");

}

QWidget* LibraryTableViewController::viewFor(platform::ui::TableView& table, const platform::ui::TableColumn&, int)
{
    if (auto* reused = table.makeView(cellIdentifier))
        return reused;
    auto* cell = new LibraryTableCellView;
    platform::ui::TableView::setIdentifier(cell, cellIdentifier);
    return cell;
}

platform::ui::TableRowView* LibraryTableViewController::rowViewFor(platform::ui::TableView& table, int)
{
    if (auto* reused = table.makeRowView(rowIdentifier))
        return reused;
    auto* rowView = new LibraryTableRowView;
    platform::ui::TableView::setIdentifier(rowView, rowIdentifier);
    return rowView;
}

void LibraryTableViewController::didRemoveRowView(platform::ui::TableView&, platform::ui::TableRowView* rowView, int)
{
    for (int column = 0; column < rowView->numberOfColumns(); ++column) {
        if (auto* cell = qobject_cast<LibraryTableCellView*>(rowView->view(column)))
            cell->endInteractions();
    }
}

std::vector<platform::ui::TableViewRowAction> LibraryTableViewController::rowActions(platform::ui::TableView&, int, platform::ui::TableRowActionEdge edge)
{
    if (edge == platform::ui::TableRowActionEdge::leading)
        return {};
    std::weak_ptr<platform::ui::ViewController> weakSelf = weak_from_this();
    auto remove = [weakSelf, this](const platform::ui::TableViewRowAction&, int row) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto held = model())
            held->deleteRows({ row });
    };
    return { { platform::ui::TableViewRowAction::Style::destructive, "Delete", construct(Image::Icon::Library::trash), remove } };
}

void addLibraryTableScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("LibraryTableViewController", [](platform::ui::Storyboard&) { return platform::ui::ViewController::make<LibraryTableViewController>(); });
}

}
