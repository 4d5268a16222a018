#include "Tavro/UI/View/Library/Table/View.Library.Table.hpp"

#include "Platform/UI/Appearance.hpp"

#include <QPainter>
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

void LibraryTableView::drawGrid(QPainter& painter, const QRect& clipRect)
{
    // Once the rows fill the view their own separators are the only lines.
    auto margins = contentInsets();
    if (viewport()->height() - margins.top() - margins.bottom() > intrinsicContentHeight())
        InteractiveTableView::drawGrid(painter, clipRect);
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

}
