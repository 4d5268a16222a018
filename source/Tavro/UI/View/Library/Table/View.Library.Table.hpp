#pragma once

#include "Tavro/UI/Component/Component.TableView.Interactive.hpp"

#include "Platform/UI/TableView.hpp"

#include <QColor>
#include <QPointer>

namespace tavro {

// The library list's table: a one-point strip above row 0 (inside the top inset) that
// continues the rows' separators, darkened while row 0 is selected; the base grid only
// while the rows leave room below them. Main thread only.
class LibraryTableView : public InteractiveTableView {
    Q_OBJECT

public:
    explicit LibraryTableView(QWidget* parent = nullptr);

    // The strip above row 0; it lives as long as the table.
    QWidget* backgroundView() const { return m_backgroundView.data(); }

    void selectRowIndexes(const IndexSet& indexes, bool byExtendingSelection) override;
    void deselectRow(int row) override;
    void deselectAll(QObject* sender) override;

    // The colour a separator is drawn in: the grid colour, 7.5 % towards black beside a
    // selected row.
    static QColor separatorColor(const QColor& gridColor, bool isSelected);

protected:
    void drawGrid(QPainter& painter, const QRect& clipRect) override;
    void rowsDidChange(const platform::ui::TableRowChanges& changes) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initSubviews();
    void placeBackgroundView();

    QPointer<QWidget> m_backgroundView;
};

// The row view of every library row: a light selection that leaves the bottom separator
// band free, and the separator darkened when this row or the next is selected. Cells
// keep their unselected look.
class LibraryTableRowView : public platform::ui::TableRowView {
    Q_OBJECT

public:
    explicit LibraryTableRowView(QWidget* parent = nullptr) : TableRowView(parent) { }

    platform::ui::BackgroundStyle interiorBackgroundStyle() const override { return platform::ui::BackgroundStyle::normal; }

protected:
    void drawSelection(QPainter& painter, const QRect& rect) override;
    void drawSeparator(QPainter& painter, const QRect& rect) override;
};

}
