#include "Platform/UI/TableView.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/MainThread.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace platform::ui {

namespace {

// Spare plain row views kept for the rows that scroll in next.
constexpr std::size_t poolLimit = 4;

// The dynamic property holding a view's reuse identifier.
constexpr const char* identifierProperty = "platform.ui.identifier";

// Rounds towards minus infinity: document positions above row 0 are negative.
int floorDivide(int value, int divisor)
{
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

}

TableRowView::TableRowView(QWidget* parent)
    : QWidget(parent)
{
}

void TableRowView::setSelected(bool selected, bool emphasized)
{
    if (selected == m_selected && emphasized == m_emphasized)
        return;
    m_selected = selected;
    m_emphasized = emphasized;
    update();
}

QWidget* TableRowView::view(int column) const
{
    if (column < 0 || column >= numberOfColumns())
        return nullptr;
    return m_cells[static_cast<std::size_t>(column)].data();
}

void TableRowView::setNextRowSelected(bool selected)
{
    if (selected == m_nextRowSelected)
        return;
    m_nextRowSelected = selected;
    update();
}

TableView* TableRowView::tableView() const
{
    auto* viewport = parentWidget();
    return viewport ? qobject_cast<TableView*>(viewport->parentWidget()) : nullptr;
}

BackgroundStyle TableRowView::interiorBackgroundStyle() const
{
    return m_selected && m_emphasized ? BackgroundStyle::emphasized : BackgroundStyle::normal;
}

void TableRowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_selected)
        drawSelection(painter, rect());
    drawSeparator(painter, rect());
}

void TableRowView::drawSelection(QPainter& painter, const QRect& rect)
{
    auto appearance = effectiveAppearance(this);
    painter.fillRect(rect, m_emphasized ? systemColor(SystemColor::selectedContentBackground, appearance) : systemColor(SystemColor::lightGray, appearance));
}

void TableRowView::drawSeparator(QPainter&, const QRect&)
{
}

TableView::TableView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , Control(this)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(m_rowHeight);
}

TableView::~TableView() = default;

void TableView::addTableColumn(TableColumn column)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_columns.push_back(std::move(column));
}

void TableView::setRowHeight(int height)
{
    m_rowHeight = std::max(1, height);
    verticalScrollBar()->setSingleStep(m_rowHeight);
    updateScrollRange();
    layoutRows();
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    TableView::reloadData();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
    TableView::reloadData();
}

int TableView::contentY() const
{
    return verticalScrollBar()->value();
}

int TableView::clipY() const
{
    return contentY() - m_insets.top();
}

QPoint TableView::clipOrigin() const
{
    return QPoint(-m_insets.left(), clipY());
}

void TableView::scroll(QPoint origin, bool)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // Qt's scroll bars show no flash either way, so `flash` changes nothing here; the
    // columns follow the left inset and never scroll sideways.
    verticalScrollBar()->setValue(origin.y() + m_insets.top());
}

void TableView::scrollRowToVisible(int row)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (row < 0 || row >= m_numberOfRows)
        return;
    // Between the insets: a row under a header or footer is out of sight.
    int top = row * m_rowHeight;
    int visibleTop = clipY() + m_insets.top();
    int visibleBottom = clipY() + viewport()->height() - m_insets.bottom();
    if (top < visibleTop)
        verticalScrollBar()->setValue(top);
    else if (top + m_rowHeight > visibleBottom)
        verticalScrollBar()->setValue(top + m_rowHeight + m_insets.bottom() + m_insets.top() - viewport()->height());
}

void TableView::setContentInsets(int top, int left, int bottom, int right)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    QMargins insets(left, top, right, bottom);
    if (insets == m_insets)
        return;
    // Rows at rest at the top stay there, one top inset down; elsewhere the clip origin
    // stays, as the bar's value is the origin plus the top inset.
    bool atTop = verticalScrollBar()->value() == 0;
    int origin = clipY();
    m_insets = insets;
    updateScrollRange();
    verticalScrollBar()->setValue(atTop ? 0 : origin + m_insets.top());
    layoutRows();
    viewport()->update();
}

void TableView::addFloatingSubview(QWidget* widget, QRect documentRect)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto held = std::find_if(m_floating.begin(), m_floating.end(), [widget](const Floating& floating) { return floating.widget == widget; });
    if (held != m_floating.end()) {
        held->documentRect = documentRect;
        placeFloatingSubviews();
        return;
    }
    widget->setParent(viewport());
    m_floating.push_back({ widget, documentRect });
    placeFloatingSubviews();
    widget->show();
}

void TableView::placeFloatingSubviews()
{
    std::erase_if(m_floating, [](const Floating& floating) { return !floating.widget; });
    for (auto& floating : m_floating)
        floating.widget->setGeometry(floating.documentRect.translated(-clipOrigin()));
}

QColor TableView::gridColor() const
{
    return m_gridColor.value_or(systemColor(SystemColor::grid, effectiveAppearance(this)));
}

int TableView::documentTop(const TableRowView* rowView) const
{
    if (rowView->m_slidingTop)
        return static_cast<int>(std::lround(*rowView->m_slidingTop));
    return rowView->m_row * m_rowHeight;
}

void TableView::firstAndLastVisible(int& first, int& last) const
{
    first = std::max(0, floorDivide(clipY(), m_rowHeight));
    last = std::min(m_numberOfRows - 1, floorDivide(clipY() + viewport()->height(), m_rowHeight));
}

int TableView::row(QPoint point) const
{
    auto inViewport = viewport()->mapFrom(this, point);
    if (!viewport()->rect().contains(inViewport))
        return -1;
    int y = inViewport.y() + clipY();
    int row = floorDivide(y, m_rowHeight);
    return y >= 0 && row < m_numberOfRows ? row : -1;
}

int TableView::column(QPoint point) const
{
    auto inViewport = viewport()->mapFrom(this, point);
    if (!viewport()->rect().contains(inViewport))
        return -1;
    int left = m_insets.left();
    int right = viewport()->width() - m_insets.right();
    for (std::size_t index = 0; index < m_columns.size(); ++index) {
        bool last = index + 1 == m_columns.size();
        int width = last ? std::max(m_columns[index].minWidth, right - left) : m_columns[index].width;
        if (inViewport.x() >= left && inViewport.x() < left + width)
            return static_cast<int>(index);
        left += width;
    }
    return -1;
}

int TableView::rowViewCount() const
{
    std::size_t kept = 0;
    for (const auto& [identifier, rows] : m_reusableRows)
        kept += rows.size();
    return static_cast<int>(m_rows.size() + m_pool.size() + kept);
}

void TableView::setIdentifier(QWidget* view, const QString& identifier)
{
    if (view)
        view->setProperty(identifierProperty, identifier);
}

QString TableView::identifier(const QWidget* view)
{
    return view ? view->property(identifierProperty).toString() : QString();
}

QWidget* TableView::makeView(const QString& identifier)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (identifier.isEmpty())
        return nullptr;
    if (m_offeredCell && TableView::identifier(m_offeredCell) == identifier)
        return std::exchange(m_offeredCell, nullptr).data();
    auto found = m_reusableCells.find(identifier);
    while (found != m_reusableCells.end() && !found->second.empty()) {
        auto cell = found->second.back();
        found->second.pop_back();
        if (cell)
            return cell.data();
    }
    return nullptr;
}

TableRowView* TableView::makeRowView(const QString& identifier)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto found = m_reusableRows.find(identifier);
    if (identifier.isEmpty() || found == m_reusableRows.end() || found->second.empty())
        return nullptr;
    auto* rowView = found->second.back();
    found->second.pop_back();
    return rowView;
}

std::size_t TableView::reuseLimit() const
{
    // Enough for a whole screen of rows, which a jump far down the list replaces at once.
    return std::max(poolLimit, static_cast<std::size_t>(viewport()->height() / m_rowHeight + 2));
}

TableRowView* TableView::rowView(int row, bool makeIfNecessary)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (row < 0 || row >= m_numberOfRows)
        return nullptr;
    if (auto found = m_rows.find(row); found != m_rows.end())
        return found->second;
    if (!makeIfNecessary)
        return nullptr;
    return loadRowView(row);
}

QWidget* TableView::view(int column, int row, bool makeIfNecessary)
{
    auto* rowView = this->rowView(row, makeIfNecessary);
    return rowView ? rowView->view(column) : nullptr;
}

TableRowView* TableView::loadRowView(int row)
{
    TableRowView* rowView = nullptr;
    if (auto delegate = m_delegate.lock())
        rowView = delegate->rowViewFor(*this, row);
    if (rowView) {
        if (rowView->parentWidget() != viewport())
            rowView->setParent(viewport());
        rowView->setProperty("platform.ui.pooled", false);
    } else if (!m_pool.empty()) {
        rowView = m_pool.back();
        m_pool.pop_back();
        rowView->m_swipeOffset = 0;
    } else {
        rowView = new TableRowView(viewport());
        rowView->setProperty("platform.ui.pooled", true);
    }
    rowView->m_row = row;
    rowView->m_orphaned = false;
    rowView->setMouseTracking(true);
    m_rows[row] = rowView;
    fill(rowView, row);
    placeRow(rowView);
    rowView->show();
    return rowView;
}

void TableView::fill(TableRowView* rowView, int row)
{
    auto previous = std::exchange(rowView->m_cells, {});
    auto delegate = m_delegate.lock();
    auto dataSource = m_dataSource.lock();
    for (std::size_t index = 0; index < m_columns.size(); ++index) {
        const auto& column = m_columns[index];
        QPointer<QWidget> offered = index < previous.size() ? previous[index] : nullptr;
        m_offeredCell = offered;
        QWidget* cell = delegate ? delegate->viewFor(*this, column, row) : nullptr;
        m_offeredCell = nullptr;
        if (offered && offered.data() != cell)
            retireCell(offered.data());
        if (cell) {
            // A cell kept in this row stays where it is; moving widgets between parents
            // is what makes a row slow to build.
            bool placed = cell->parentWidget() == rowView;
            if (!placed)
                cell->setParent(rowView);
            if (dataSource) {
                if (auto value = dataSource->objectValue(*this, &column, row)) {
                    if (auto* tableCell = qobject_cast<TableCellView*>(cell))
                        tableCell->setObjectValue(value->value());
                }
            }
            if (!placed)
                watchFocusTakers(cell);
            if (cell->isHidden())
                cell->show();
        }
        rowView->m_cells.emplace_back(cell);
    }
    for (std::size_t index = m_columns.size(); index < previous.size(); ++index) {
        if (previous[index])
            retireCell(previous[index].data());
    }
    bool selected = m_selection.contains(row);
    rowView->setSelected(selected, selected && isActiveWindow());
    rowView->setNextRowSelected(m_selection.contains(row + 1));
    applyBackgroundStyle(rowView);
}

void TableView::retireCell(QWidget* cell)
{
    auto identifier = TableView::identifier(cell);
    if (!identifier.isEmpty()) {
        auto& kept = m_reusableCells[identifier];
        std::erase_if(kept, [](const QPointer<QWidget>& held) { return !held; });
        if (kept.size() < reuseLimit()) {
            cell->hide();
            cell->setParent(viewport());
            kept.emplace_back(cell);
            return;
        }
    }
    delete cell;
}
void TableView::applyBackgroundStyle(TableRowView* rowView)
{
    auto style = rowView->interiorBackgroundStyle();
    for (auto& cell : rowView->m_cells) {
        if (auto* tableCell = qobject_cast<TableCellView*>(cell.data()))
            tableCell->setBackgroundStyle(style);
    }
}

void TableView::watchFocusTakers(QWidget* root)
{
    // Qt drops a button-less move on a widget without mouse tracking instead of passing
    // it up; with tracking, a widget that ignores it passes it on to the viewport.
    root->setMouseTracking(true);
    for (auto* child : root->findChildren<QWidget*>())
        child->setMouseTracking(true);
    if (root->focusPolicy() & Qt::ClickFocus)
        root->installEventFilter(this);
    for (auto* child : root->findChildren<QWidget*>()) {
        if (child->focusPolicy() & Qt::ClickFocus)
            child->installEventFilter(this);
    }
}

void TableView::placeRow(TableRowView* rowView)
{
    int width = std::max(0, viewport()->width() - m_insets.left() - m_insets.right());
    rowView->setGeometry(m_insets.left() + rowView->m_swipeOffset, documentTop(rowView) - clipY(), width, m_rowHeight);
    int left = 0;
    for (std::size_t index = 0; index < rowView->m_cells.size(); ++index) {
        bool last = index + 1 == m_columns.size();
        int columnWidth = last ? std::max(m_columns[index].minWidth, width - left) : m_columns[index].width;
        if (auto* cell = rowView->m_cells[index].data())
            cell->setGeometry(left, 0, columnWidth, m_rowHeight);
        left += columnWidth;
    }
}

void TableView::recycle(TableRowView* rowView)
{
    m_rows.erase(rowView->m_row);
    didRemove(rowView, rowView->m_row);
    retire(rowView);
}

void TableView::didRemove(TableRowView* rowView, int row)
{
    if (auto delegate = m_delegate.lock())
        delegate->didRemoveRowView(*this, rowView, row);
}

void TableView::retire(TableRowView* rowView)
{
    stopSliding(rowView);
    rowView->m_swipeOffset = 0;
    rowView->m_row = -1;
    if (rowView->m_uses > 0) {
        // A menu or a drag of this row still runs: out of sight now, deleted once it ends.
        rowView->m_orphaned = true;
        rowView->hide();
        return;
    }
    auto identifier = TableView::identifier(rowView);
    if (!identifier.isEmpty()) {
        auto& kept = m_reusableRows[identifier];
        if (kept.size() < reuseLimit()) {
            rowView->hide();
            kept.push_back(rowView);
            return;
        }
        delete rowView;
        return;
    }
    bool pooled = rowView->property("platform.ui.pooled").toBool();
    if (pooled && m_pool.size() < poolLimit) {
        for (auto& cell : rowView->m_cells)
            delete cell.data();
        rowView->m_cells.clear();
        rowView->hide();
        m_pool.push_back(rowView);
    } else {
        delete rowView;
    }
}

TableRowUse::TableRowUse(QWidget* view)
{
    for (auto* widget = view; widget; widget = widget->parentWidget()) {
        if (auto* row = qobject_cast<TableRowView*>(widget)) {
            m_row = row;
            m_inRow = true;
            ++row->m_uses;
            return;
        }
    }
}

TableRowUse::~TableRowUse()
{
    if (m_row && --m_row->m_uses == 0 && m_row->m_orphaned)
        m_row->deleteLater();
}

bool TableRowUse::rowLeft() const
{
    return m_inRow && (!m_row || m_row->m_orphaned);
}

void TableView::layoutRows()
{
    int first = 0;
    int last = -1;
    firstAndLastVisible(first, last);
    std::vector<TableRowView*> leaving;
    for (auto& [row, rowView] : m_rows) {
        // A row sliding out of sight stays until its slide ends.
        if ((row < first || row > last) && !rowView->m_slidingTop)
            leaving.push_back(rowView);
    }
    for (auto* rowView : leaving)
        recycle(rowView);
    for (int row = first; row <= last; ++row) {
        if (!m_rows.contains(row))
            loadRowView(row);
    }
    for (auto& [row, rowView] : m_rows)
        placeRow(rowView);
    for (auto* rowView : m_leaving)
        placeRow(rowView);
    placeFloatingSubviews();
    placeRowActions();
}

void TableView::updateScrollRange()
{
    auto* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    int document = intrinsicContentHeight() + m_insets.top() + m_insets.bottom();
    bar->setRange(0, std::max(0, document - viewport()->height()));
}

void TableView::reloadData()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    hideRowActions();
    auto dataSource = m_dataSource.lock();
    m_numberOfRows = dataSource ? std::max(0, dataSource->numberOfRows(*this).value_or(0)) : 0;
    std::vector<TableRowView*> rows;
    for (auto& [row, rowView] : m_rows)
        rows.push_back(rowView);
    for (auto* rowView : rows)
        recycle(rowView);
    for (auto* rowView : std::exchange(m_leaving, {}))
        retire(rowView);
    std::erase_if(m_selection, [this](int row) { return row >= m_numberOfRows; });
    if (!m_selection.contains(m_lastSelected))
        m_lastSelected = m_selection.empty() ? -1 : *m_selection.rbegin();
    updateScrollRange();
    layoutRows();
    viewport()->update();
}

void TableView::selectRowIndexes(const IndexSet& indexes, bool byExtendingSelection)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    IndexSet valid;
    for (int row : indexes) {
        if (row >= 0 && row < m_numberOfRows)
            valid.insert(row);
    }
    if (!m_allowsMultipleSelection && valid.size() > 1)
        valid = { *valid.rbegin() };
    if (!byExtendingSelection || !m_allowsMultipleSelection)
        m_selection.clear();
    m_selection.insert(valid.begin(), valid.end());
    if (!valid.empty())
        m_lastSelected = *valid.rbegin();
    else if (!m_selection.contains(m_lastSelected))
        m_lastSelected = m_selection.empty() ? -1 : *m_selection.rbegin();
    m_selectedColumn = m_selectingColumn;
    updateSelectionLook();
}

void TableView::deselectRow(int row)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_selection.erase(row);
    if (!m_selection.contains(m_lastSelected))
        m_lastSelected = m_selection.empty() ? -1 : *m_selection.rbegin();
    updateSelectionLook();
}

void TableView::deselectAll(QObject*)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_selection.clear();
    m_lastSelected = -1;
    updateSelectionLook();
}

int TableView::selectedRow() const
{
    return m_selection.empty() ? -1 : m_lastSelected;
}

int TableView::selectedColumn() const
{
    if (m_selection.empty())
        return -1;
    if (m_selectedColumn >= 0)
        return m_selectedColumn;
    return m_columns.size() == 1 ? 0 : -1;
}

void TableView::updateSelectionLook()
{
    bool key = isActiveWindow();
    for (auto& [row, rowView] : m_rows) {
        bool selected = m_selection.contains(row);
        rowView->setSelected(selected, selected && key);
        rowView->setNextRowSelected(m_selection.contains(row + 1));
        applyBackgroundStyle(rowView);
    }
}

void TableView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        updateSelectionLook();
}

bool TableView::event(QEvent* event)
{
    bool handled = QAbstractScrollArea::event(event);
    // Every widget of a window hears it become or stop being the active one.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        updateSelectionLook();
    return handled;
}

void TableView::click(QPoint viewportPoint, Qt::KeyboardModifiers modifiers, bool isDouble)
{
    auto point = viewport()->mapTo(this, viewportPoint);
    m_clickedRow = row(point);
    m_clickedColumn = m_clickedRow >= 0 ? column(point) : -1;
    if (!isDouble) {
        m_selectingColumn = m_clickedColumn;
        if (m_clickedRow < 0) {
            if (m_allowsEmptySelection && !m_selection.empty())
                deselectAll(this);
        } else if ((modifiers & Qt::ControlModifier) && m_allowsMultipleSelection) {
            if (m_selection.contains(m_clickedRow) && (m_allowsEmptySelection || m_selection.size() > 1))
                deselectRow(m_clickedRow);
            else
                selectRowIndexes({ m_clickedRow }, true);
        } else if ((modifiers & Qt::ShiftModifier) && m_allowsMultipleSelection && selectedRow() >= 0) {
            IndexSet range;
            for (int row = std::min(selectedRow(), m_clickedRow); row <= std::max(selectedRow(), m_clickedRow); ++row)
                range.insert(row);
            selectRowIndexes(range, true);
        } else {
            selectRowIndexes({ m_clickedRow }, false);
        }
        m_selectingColumn = -1;
    }
    // Every click sends, with or without a selector, so that observers of sends hear it.
    if (!isDouble)
        sendAction(action(), target());
    else if (!m_doubleAction.isEmpty())
        sendAction(m_doubleAction, target());
}

bool TableView::viewportEvent(QEvent* event)
{
    if (handleRowActionEvent(event))
        return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            setFocus(Qt::MouseFocusReason);
            click(mouse->position().toPoint(), mouse->modifiers(), event->type() == QEvent::MouseButtonDblClick);
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        // The table's own event filters (tracking areas) hear moves over its rows too.
        auto* mouse = static_cast<QMouseEvent*>(event);
        forwardMove(mouse->position(), mouse->globalPosition(), mouse->buttons(), mouse->modifiers());
        break;
    }
    case QEvent::Enter: {
        // A pointer that jumps in arrives without a move of its own.
        auto* enter = static_cast<QEnterEvent*>(event);
        forwardMove(enter->position(), enter->globalPosition(), QApplication::mouseButtons(), QApplication::keyboardModifiers());
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TableView::forwardMove(QPointF viewportPoint, QPointF global, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    auto local = QPointF(viewport()->mapTo(this, viewportPoint.toPoint()));
    QMouseEvent moved(QEvent::MouseMove, local, global, Qt::NoButton, buttons, modifiers);
    QCoreApplication::sendEvent(this, &moved);
}

bool TableView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Qt gives click focus before anyone sees the press; a refused widget hands it back.
        if (widget && !validateProposedFirstResponder(widget, event) && widget->hasFocus())
            setFocus(Qt::MouseFocusReason);
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool TableView::validateProposedFirstResponder(QWidget* widget, QEvent*)
{
    if (!widget || !(widget->focusPolicy() & Qt::ClickFocus))
        return false;
    for (auto& [row, rowView] : m_rows) {
        if (rowView->isAncestorOf(widget))
            return m_selection.contains(row);
    }
    return false;
}

void TableView::scrollContentsBy(int, int)
{
    layoutRows();
    viewport()->update();
}

void TableView::paintEvent(QPaintEvent* event)
{
    int rowsBottom = intrinsicContentHeight() - clipY();
    bool filled = intrinsicContentHeight() >= viewport()->height() - m_insets.top() - m_insets.bottom();
    if (filled || rowsBottom >= viewport()->height())
        return;
    QRect below(0, rowsBottom, viewport()->width(), viewport()->height() - rowsBottom);
    auto clip = below.intersected(event->rect());
    if (clip.isEmpty())
        return;
    QPainter painter(viewport());
    drawGrid(painter, clip);
}

void TableView::drawGrid(QPainter& painter, const QRect& clipRect)
{
    // The line along each empty row's bottom, as the rows' separators would continue.
    painter.setPen(gridColor());
    int left = m_insets.left();
    int right = viewport()->width() - m_insets.right() - 1;
    for (int bottom = intrinsicContentHeight() + m_rowHeight - 1; bottom - clipY() <= clipRect.bottom(); bottom += m_rowHeight) {
        int y = bottom - clipY();
        if (y >= clipRect.top())
            painter.drawLine(left, y, right, y);
    }
}

void TableView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutRows();
}

void TableView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && m_numberOfRows > 0) {
        int from = selectedRow();
        int to = from < 0 ? (event->key() == Qt::Key_Down ? 0 : m_numberOfRows - 1)
                          : std::clamp(from + (event->key() == Qt::Key_Down ? 1 : -1), 0, m_numberOfRows - 1);
        selectRowIndexes({ to }, (event->modifiers() & Qt::ShiftModifier) && m_allowsMultipleSelection);
        scrollRowToVisible(to);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

}
