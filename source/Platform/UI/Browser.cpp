#include "Platform/UI/Browser.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/MainThread.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <string>

namespace platform::ui {

// The rows of one column, drawn as plain text; presses go to the browser.
class BrowserColumnView : public QWidget {
public:
    BrowserColumnView(Browser& browser, int index) : m_browser(browser), m_index(index)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    int index() const { return m_index; }

    QSize sizeHint() const override
    {
        return { m_browser.m_columnWidth, m_browser.numberOfRows(m_index) * m_browser.m_rowHeight };
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        auto appearance = effectiveAppearance(this);
        painter.fillRect(rect(), systemColor(SystemColor::controlBackground, appearance));
        int rows = m_browser.numberOfRows(m_index);
        int selected = m_browser.selectedRow(m_index);
        for (int row = 0; row < rows; ++row) {
            QRect frame(0, row * m_browser.m_rowHeight, width(), m_browser.m_rowHeight);
            bool isSelected = row == selected;
            if (isSelected)
                painter.fillRect(frame, systemColor(SystemColor::selectedContentBackground, appearance));
            painter.setPen(systemColor(isSelected ? SystemColor::alternateSelectedControlText : SystemColor::label, appearance));
            painter.drawText(frame.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                painter.fontMetrics().elidedText(m_browser.text(row, m_index), Qt::ElideRight, frame.width() - 16));
        }
        // The line between this column and the next.
        painter.setPen(systemColor(SystemColor::grid, appearance));
        painter.drawLine(width() - 1, 0, width() - 1, height());
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        int row = static_cast<int>(event->position().y()) / m_browser.m_rowHeight;
        if (event->position().y() < 0 || row >= m_browser.numberOfRows(m_index))
            row = -1;
        m_browser.pressed(m_index, row);
    }

    // A second click soon after the first is a press like any other.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

private:
    Browser& m_browser;
    int m_index;
};

Browser::Browser(QWidget* parent)
    : QScrollArea(parent)
    , Control(this)
    , m_strip(new QWidget)
    , m_layout(new QHBoxLayout(m_strip))
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    setWidget(m_strip);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

Browser::~Browser() = default;

void Browser::setDelegate(std::weak_ptr<BrowserDelegate> delegate)
{
    m_delegate = std::move(delegate);
    loadColumnZero();
}

void Browser::setColumnWidth(int width)
{
    m_columnWidth = std::max(1, width);
    layoutColumns();
}

void Browser::loadColumnZero()
{
    removeColumns(0);
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    addColumn(delegate->rootItem(*this));
}

int Browser::lastColumn() const
{
    return std::max(0, static_cast<int>(m_columns.size()) - 1);
}

int Browser::selectedColumn() const
{
    for (int column = static_cast<int>(m_columns.size()) - 1; column >= 0; --column) {
        if (m_columns[column].selected >= 0)
            return column;
    }
    return -1;
}

int Browser::selectedRow(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return -1;
    return m_columns[column].selected;
}

std::vector<IndexPath> Browser::selectionIndexPaths() const
{
    int column = selectedColumn();
    if (column < 0)
        return {};
    auto path = indexPath(column);
    path.push_back(m_columns[column].selected);
    return { path };
}

std::any Browser::item(const IndexPath& path)
{
    auto delegate = m_delegate.lock();
    if (!delegate)
        return {};
    auto item = delegate->rootItem(*this);
    for (int index : path) {
        if (index < 0 || index >= delegate->numberOfChildren(*this, item))
            return {};
        item = delegate->child(*this, index, item);
    }
    return item;
}

IndexPath Browser::indexPath(int column) const
{
    IndexPath path;
    for (int left = 0; left < column && left < static_cast<int>(m_columns.size()); ++left)
        path.push_back(m_columns[left].selected);
    return path;
}

void Browser::reloadColumn(int column)
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return;
    auto& shown = m_columns[column];
    fill(shown);
    if (shown.selected >= static_cast<int>(shown.rows.size()))
        shown.selected = -1;
    shown.view->updateGeometry();
    shown.view->update();
    followSelection(column);
}

void Browser::selectRow(int row, int column)
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return;
    auto& shown = m_columns[column];
    shown.selected = row >= 0 && row < static_cast<int>(shown.rows.size()) ? row : -1;
    shown.view->update();
    removeColumns(column + 1);
    followSelection(column);
}

int Browser::numberOfRows(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return 0;
    return static_cast<int>(m_columns[column].rows.size());
}

QString Browser::text(int row, int column) const
{
    if (row < 0 || row >= numberOfRows(column))
        return {};
    return m_columns[column].texts[row];
}

QRect Browser::frameOfRow(int row, int column) const
{
    if (row < 0 || row >= numberOfRows(column))
        return {};
    auto* view = m_columns[column].view;
    QRect local(0, row * m_rowHeight, view->width(), m_rowHeight);
    return QRect(view->mapTo(this, local.topLeft()), local.size());
}

void Browser::pressed(int column, int row)
{
    if (column >= static_cast<int>(m_columns.size()))
        return;
    std::set<int> proposed;
    if (row >= 0)
        proposed.insert(row);
    std::set<int> chosen = proposed;
    if (auto delegate = m_delegate.lock())
        chosen = delegate->selectionIndexes(*this, proposed, column);
    // The delegate may have reloaded columns while it was asked.
    if (column >= static_cast<int>(m_columns.size()))
        return;
    selectRow(chosen.empty() ? -1 : *chosen.begin(), column);
    sendAction(action(), target());
}

void Browser::fill(Column& column)
{
    column.rows.clear();
    column.texts.clear();
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    int count = delegate->numberOfChildren(*this, column.item);
    for (int index = 0; index < count; ++index) {
        auto child = delegate->child(*this, index, column.item);
        auto value = delegate->objectValue(*this, child);
        QString text;
        if (auto* qtext = std::any_cast<QString>(&value))
            text = *qtext;
        else if (auto* stdtext = std::any_cast<std::string>(&value))
            text = QString::fromStdString(*stdtext);
        column.rows.push_back(std::move(child));
        column.texts.push_back(text);
    }
}

void Browser::addColumn(std::any item)
{
    Column column;
    column.item = std::move(item);
    fill(column);
    int index = static_cast<int>(m_columns.size());
    column.view = new BrowserColumnView(*this, index);
    column.scroller = new QScrollArea;
    column.scroller->setFrameShape(QFrame::NoFrame);
    column.scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column.scroller->setWidgetResizable(true);
    column.scroller->setWidget(column.view);
    column.scroller->setFixedWidth(m_columnWidth);
    m_layout->insertWidget(index, column.scroller);
    // A layout shows a new child of a visible parent only on the next turn.
    if (m_strip->isVisible())
        column.scroller->show();
    m_columns.push_back(std::move(column));
    layoutColumns();
}

void Browser::removeColumns(int from)
{
    while (static_cast<int>(m_columns.size()) > std::max(0, from)) {
        auto* scroller = m_columns.back().scroller;
        m_columns.pop_back();
        m_layout->removeWidget(scroller);
        delete scroller;
    }
    layoutColumns();
}

void Browser::followSelection(int column)
{
    auto delegate = m_delegate.lock();
    auto& shown = m_columns[column];
    if (!delegate || shown.selected < 0) {
        removeColumns(column + 1);
        return;
    }
    const auto& selected = shown.rows[shown.selected];
    if (delegate->isLeaf(*this, selected)) {
        removeColumns(column + 1);
        return;
    }
    if (column + 1 < static_cast<int>(m_columns.size())) {
        // The next column keeps its rows until it is reloaded, under its new item.
        m_columns[column + 1].item = selected;
        return;
    }
    addColumn(selected);
}

void Browser::layoutColumns()
{
    for (auto& column : m_columns)
        column.scroller->setFixedWidth(m_columnWidth);
    m_strip->setMinimumWidth(static_cast<int>(m_columns.size()) * m_columnWidth);
    m_strip->adjustSize();
    // The columns in place now, not at the next layout pass: rows are hit at once.
    m_layout->activate();
    // The last column in sight.
    if (!m_columns.empty())
        ensureWidgetVisible(m_columns.back().scroller, 0, 0);
}

}
