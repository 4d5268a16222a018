#pragma once

#include "Platform/UI/Control.hpp"
#include "Platform/UI/TableCellView.hpp"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <any>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace platform::ui {

class TableView;

// What a table's cells receive: any value, with the identity of the object it holds
// and the equality of that object's type where the type has one (`isEqual`).
class ObjectValue {
public:
    ObjectValue() = default;

    template<class T>
    static ObjectValue make(T value)
    {
        ObjectValue made;
        if constexpr (isSharedPointer<T>::value) {
            using Pointee = typename T::element_type;
            made.m_identity = value.get();
            if constexpr (std::equality_comparable<Pointee>) {
                made.m_equal = [](const std::any& a, const std::any& b) {
                    auto* left = std::any_cast<T>(&a);
                    auto* right = std::any_cast<T>(&b);
                    return left && right && *left && *right && **left == **right;
                };
            }
        } else if constexpr (std::equality_comparable<T>) {
            made.m_equal = [](const std::any& a, const std::any& b) {
                auto* left = std::any_cast<T>(&a);
                auto* right = std::any_cast<T>(&b);
                return left && right && *left == *right;
            };
        }
        made.m_value = std::move(value);
        return made;
    }

    const std::any& value() const { return m_value; }
    // The address of the object a shared_ptr holds; null for other values.
    const void* identity() const { return m_identity; }
    bool isIdentical(const ObjectValue& other) const { return m_identity && m_identity == other.m_identity; }
    bool isEqual(const ObjectValue& other) const { return m_equal && m_equal(m_value, other.m_value); }

private:
    template<class T>
    struct isSharedPointer : std::false_type { };
    template<class T>
    struct isSharedPointer<std::shared_ptr<T>> : std::true_type { };

    std::any m_value;
    const void* m_identity = nullptr;
    std::function<bool(const std::any&, const std::any&)> m_equal;
};

struct TableColumn {
    QString identifier;
    int width = 100;
    int minWidth = 10;
};

struct TableViewDataSource {
    virtual ~TableViewDataSource() = default;
    // None: not answered, which counts as no rows.
    virtual std::optional<int> numberOfRows(TableView&) { return std::nullopt; }
    // The column is null when asked for the row as a whole. None: not answered.
    virtual std::optional<ObjectValue> objectValue(TableView&, const TableColumn*, int /*row*/) { return std::nullopt; }
};

class TableRowView;

struct TableViewDelegate {
    virtual ~TableViewDelegate() = default;
    // The view of one cell, usually a TableCellView; the table owns it.
    virtual QWidget* viewFor(TableView&, const TableColumn&, int /*row*/) { return nullptr; }
    // A row view of the delegate's own; null makes a plain one.
    virtual TableRowView* rowViewFor(TableView&, int /*row*/) { return nullptr; }
};

// The widget of one row: its cells side by side, its selection drawn behind them.
class TableRowView : public QWidget {
    Q_OBJECT

public:
    explicit TableRowView(QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    bool isEmphasized() const { return m_emphasized; }
    void setSelected(bool selected, bool emphasized);
    int numberOfColumns() const { return static_cast<int>(m_cells.size()); }
    QWidget* view(int column) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TableView;
    std::vector<QPointer<QWidget>> m_cells;
    int m_row = -1;
    bool m_selected = false;
    bool m_emphasized = false;
};

// A view-based table: one live row view per visible row (plus a small pool of spare
// plain ones), each holding the cell views its delegate made and the data source
// filled. Rows are of one fixed height. A click (Shift and Ctrl extending) and Up and
// Down select through `selectRowIndexes`; each click sends the action, a double click
// the double action. Points are in the table widget's own coordinates. Main thread only.
class TableView : public QAbstractScrollArea, public Control {
    Q_OBJECT

public:
    using IndexSet = std::set<int>;

    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    const std::vector<TableColumn>& tableColumns() const { return m_columns; }
    void addTableColumn(TableColumn column);
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);

    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
    QString doubleAction() const { return m_doubleAction; }
    void setDoubleAction(QString selector) { m_doubleAction = std::move(selector); }

    int numberOfRows() const { return m_numberOfRows; }
    // Null when the row is out of range, or not loaded and `makeIfNecessary` is false.
    TableRowView* rowView(int row, bool makeIfNecessary);
    QWidget* view(int column, int row, bool makeIfNecessary);
    // −1 outside the rows or columns.
    int row(QPoint point) const;
    int column(QPoint point) const;
    int clickedRow() const { return m_clickedRow; }
    int clickedColumn() const { return m_clickedColumn; }
    // How many row views exist, the pool's included.
    int rowViewCount() const;

    virtual void selectRowIndexes(const IndexSet& indexes, bool byExtendingSelection);
    virtual void deselectRow(int row);
    virtual void deselectAll(QObject* sender);
    // The last row selected; −1 without selection.
    int selectedRow() const;
    const IndexSet& selectedRowIndexes() const { return m_selection; }
    bool isRowSelected(int row) const { return m_selection.contains(row); }
    // The column of the click that made the selection; from code, 0 in a one-column
    // table; −1 without selection.
    int selectedColumn() const;

    // Asks the row count again, rebuilds the visible rows and keeps the selected
    // indexes still in range.
    virtual void reloadData();

    // Whether a press may give the focus to `widget` inside a row: true for a widget
    // that takes click focus in a row already selected.
    virtual bool validateProposedFirstResponder(QWidget* widget, QEvent* event);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forwardMove(QPointF viewportPoint, QPointF global, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void click(QPoint viewportPoint, Qt::KeyboardModifiers modifiers, bool isDouble);
    void layoutRows();
    TableRowView* makeRowView(int row);
    void fill(TableRowView* rowView, int row);
    void recycle(TableRowView* rowView);
    void placeRow(TableRowView* rowView);
    void updateScrollRange();
    void updateSelectionLook();
    void watchFocusTakers(QWidget* root);
    int contentY() const;

    std::vector<TableColumn> m_columns;
    int m_rowHeight = 24;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_delegate;
    bool m_allowsMultipleSelection = false;
    bool m_allowsEmptySelection = true;
    QString m_doubleAction;
    int m_numberOfRows = 0;
    std::map<int, TableRowView*> m_rows;
    std::vector<TableRowView*> m_pool;
    IndexSet m_selection;
    int m_lastSelected = -1;
    int m_selectingColumn = -1;
    int m_selectedColumn = -1;
    int m_clickedRow = -1;
    int m_clickedColumn = -1;
};

}
