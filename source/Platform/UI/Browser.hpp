#pragma once

#include "Platform/UI/Control.hpp"

#include <QRect>
#include <QScrollArea>
#include <QString>

#include <any>
#include <memory>
#include <set>
#include <vector>

class QHBoxLayout;

namespace platform::ui {

class Browser;
class BrowserColumnView;

// The rows of each column from left to right, down to an item.
using IndexPath = std::vector<int>;

// What a browser shows: a tree of items (any values), asked level by level. The row
// of an item shows its object value as plain text (a QString or std::string).
class BrowserDelegate {
public:
    virtual ~BrowserDelegate() = default;

    virtual std::any rootItem(Browser& browser) = 0;
    virtual int numberOfChildren(Browser& browser, const std::any& item) = 0;
    virtual std::any child(Browser& browser, int index, const std::any& item) = 0;
    // A leaf opens no column to its right when it is selected.
    virtual bool isLeaf(Browser& browser, const std::any& item) = 0;
    virtual std::any objectValue(Browser& browser, const std::any& item) = 0;
    // Asked with the rows a press proposes in `column` before they are selected; the
    // answer is what becomes selected.
    virtual std::set<int> selectionIndexes(Browser&, const std::set<int>& proposed, int /*column*/) { return proposed; }
};

// A column browser: one list per level in a horizontal row that scrolls, the first
// showing the root item's children. Selecting a branch opens the next column with
// its children, selecting a leaf (or nothing) closes the columns to its right. Rows
// are drawn without branch arrows. A press on a row (or on the free space below the
// rows, which proposes no row) asks the delegate for the selection, applies it and
// sends the action. One row at a time is selected per column. Main thread only.
class Browser : public QScrollArea, public Control {
    Q_OBJECT

public:
    explicit Browser(QWidget* parent = nullptr);
    ~Browser() override;

    std::shared_ptr<BrowserDelegate> delegate() const { return m_delegate.lock(); }
    // Loads the first column from the new delegate.
    void setDelegate(std::weak_ptr<BrowserDelegate> delegate);

    int columnWidth() const { return m_columnWidth; }
    void setColumnWidth(int width);
    int rowHeight() const { return m_rowHeight; }

    // Re-asks the root and shows its children in a single first column.
    void loadColumnZero();
    // The index of the rightmost column shown: 0 or more.
    int lastColumn() const;
    // The rightmost column with a selected row; −1 without selection.
    int selectedColumn() const;
    int selectedRow(int column) const;
    // The path to the selected row of the selected column; empty without selection.
    std::vector<IndexPath> selectionIndexPaths() const;
    // The item at `path` (the root for the empty path); empty when out of range.
    std::any item(const IndexPath& path);
    // The path of the item whose children `column` shows: the selected rows of the
    // columns to its left.
    IndexPath indexPath(int column) const;
    // Asks the column's item for its children again. The selected row stays when it is
    // still there and then gives the next column its item again (a leaf closes the
    // columns to its right; a branch keeps the next column's rows until it is reloaded);
    // otherwise the selection of the column and the columns to its right go.
    void reloadColumn(int column);
    // Selects from code: no delegate question, no action.
    void selectRow(int row, int column);

    // What the rows show, for drawing and tests.
    int numberOfRows(int column) const;
    QString text(int row, int column) const;
    // A row's rectangle in the browser's own coordinates; empty out of range.
    QRect frameOfRow(int row, int column) const;

private:
    friend class BrowserColumnView;

    struct Column {
        std::any item;
        std::vector<std::any> rows;
        std::vector<QString> texts;
        int selected = -1;
        BrowserColumnView* view = nullptr;
        QScrollArea* scroller = nullptr;
    };

    // A press in `column`: asks, applies, opens or closes, then sends the action.
    void pressed(int column, int row);
    void fill(Column& column);
    void addColumn(std::any item);
    void removeColumns(int from);
    // Opens or closes the column right of `column` for its selected row.
    void followSelection(int column);
    void layoutColumns();

    std::weak_ptr<BrowserDelegate> m_delegate;
    std::vector<Column> m_columns;
    QWidget* m_strip;
    QHBoxLayout* m_layout;
    int m_columnWidth = 180;
    int m_rowHeight = 20;
};

}
