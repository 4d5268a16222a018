#pragma once

#include "Platform/UI/Control.hpp"
#include "Platform/UI/Image.hpp"
#include "Platform/UI/TableCellView.hpp"

#include <QAbstractScrollArea>
#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <any>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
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

// How rows enter and leave in a batch of updates; AppKit's option values. Rows of
// fixed height in one column stack only slide vertically here: inserted rows rise into
// place, removed rows sink away, whichever slide is asked; effectFade fades them too.
namespace tableRowAnimation {
using Options = unsigned;
inline constexpr Options none = 0x0;
inline constexpr Options effectFade = 0x1;
inline constexpr Options effectGap = 0x2;
inline constexpr Options slideUp = 0x10;
inline constexpr Options slideDown = 0x20;
inline constexpr Options slideLeft = 0x30;
inline constexpr Options slideRight = 0x40;
}

// The side of a row a swipe reveals actions at.
enum class TableRowActionEdge { leading, trailing };

// One button a swipe reveals beside a row; the handler hears the action and the row.
struct TableViewRowAction {
    enum class Style { regular, destructive };
    Style style = Style::regular;
    QString title;
    std::optional<Image> image;
    std::function<void(const TableViewRowAction&, int /*row*/)> handler;
};

struct TableViewDelegate {
    virtual ~TableViewDelegate() = default;
    // The view of one cell, usually a TableCellView; the table owns it. A view given an
    // identifier (`TableView::setIdentifier`) is kept when its row leaves and offered
    // again through `TableView::makeView`.
    virtual QWidget* viewFor(TableView&, const TableColumn&, int /*row*/) { return nullptr; }
    // A row view of the delegate's own; null makes a plain one. One with an identifier is
    // kept, with its cells, when its row leaves, and offered again through
    // `TableView::makeRowView`.
    virtual TableRowView* rowViewFor(TableView&, int /*row*/) { return nullptr; }
    // A row view left the table (scrolled out of sight, removed, reloaded), before it is
    // kept for reuse or goes: what its cells started should end here.
    virtual void didRemoveRowView(TableView&, TableRowView*, int /*row*/) { }
    // The actions a swipe reveals at one edge of a row; none by default.
    virtual std::vector<TableViewRowAction> rowActions(TableView&, int /*row*/, TableRowActionEdge) { return {}; }
};

// What one batch of updates did to the rows: every old row's new number (−1 for a
// removed one), the inserted new rows and the moves, all as the batch was given.
struct TableRowChanges {
    int oldCount = 0;
    int newCount = 0;
    std::vector<int> newRowOfOldRow;
    std::set<int> removed;
    std::set<int> inserted;
    std::vector<std::pair<int, int>> moved;
};

// One row's slide in a batch, as the recorder sees it: where the row starts and ends
// (its top-left in the viewport's coordinates as the slide starts), over how long. A
// slide cut short by the next batch ends where the row stands.
struct TableRowAnimation {
    enum class Kind { insertion, removal, move };
    enum class Phase { started, ended };
    const TableView* table = nullptr;
    const TableRowView* rowView = nullptr;
    Kind kind = Kind::move;
    Phase phase = Phase::started;
    // The new row; for a removal, the old one.
    int row = -1;
    QPoint start;
    QPoint end;
    double duration = 0;
};

// The widget of one row: its cells side by side, its selection drawn behind them.
class TableRowView : public QWidget {
    Q_OBJECT

public:
    explicit TableRowView(QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    bool isEmphasized() const { return m_emphasized; }
    void setSelected(bool selected, bool emphasized);
    // Whether the row below is selected; a change repaints this row, whose separator
    // borders it.
    bool isNextRowSelected() const { return m_nextRowSelected; }
    void setNextRowSelected(bool selected);
    int numberOfColumns() const { return static_cast<int>(m_cells.size()); }
    QWidget* view(int column) const;
    // The table this row belongs to; null for a row of none.
    TableView* tableView() const;

    // What the cells draw on: emphasized while the row is selected in the key window.
    virtual BackgroundStyle interiorBackgroundStyle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Only while selected; the rectangle is the row's own.
    virtual void drawSelection(QPainter& painter, const QRect& rect);
    // After the selection, on every paint; draws nothing by default.
    virtual void drawSeparator(QPainter& painter, const QRect& rect);

private:
    friend class TableView;
    friend class TableRowUse;
    std::vector<QPointer<QWidget>> m_cells;
    int m_row = -1;
    // Interactions under way inside the row (a menu, a drag): a row that leaves the table
    // meanwhile is hidden and only deleted once the last of them has returned.
    int m_uses = 0;
    bool m_orphaned = false;
    bool m_selected = false;
    bool m_emphasized = false;
    bool m_nextRowSelected = false;
    // While the row slides: its top in document coordinates, on screen now.
    std::optional<double> m_slidingTop;
    // Running while set, with what the recorder heard at its start.
    QPointer<QVariantAnimation> m_slide;
    TableRowAnimation m_slideStart;
    // How far a swipe has moved the row sideways.
    int m_swipeOffset = 0;
};

// Keeps the row around `view` from being deleted while something started inside it runs
// its own event loop (a pop-up menu, a drag): such a loop may see the row leave the
// table, and would return into freed widgets. A row that leaves meanwhile is hidden at
// once and deleted after the last use has ended. Outside a row it does nothing.
class TableRowUse {
public:
    explicit TableRowUse(QWidget* view);
    ~TableRowUse();
    TableRowUse(const TableRowUse&) = delete;
    TableRowUse& operator=(const TableRowUse&) = delete;

    // Whether the row left its table while in use.
    bool rowLeft() const;

private:
    QPointer<TableRowView> m_row;
    bool m_inRow = false;
};

// A view-based table: one live row view per visible row (plus a small pool of spare
// plain ones), each holding the cell views its delegate made and the data source
// filled. Rows are of one fixed height. A click (Shift and Ctrl extending) and Up and
// Down select through `selectRowIndexes`; each click sends the action, a double click
// the double action. Points are in the table widget's own coordinates. Rows change one
// batch at a time (`beginUpdates`/`endUpdates`): survivors keep their widgets and slide
// to their new places. Content insets leave room for views laid over the viewport's
// edges; the document (row 0's top at y 0) scrolls under them. Main thread only.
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

    // The identifier under which a view is kept for reuse; empty: not kept.
    static void setIdentifier(QWidget* view, const QString& identifier);
    static QString identifier(const QWidget* view);
    // For the delegate: a cell view with this identifier that showed another row, or
    // null. While a row is filled, the cell its column held is offered first.
    QWidget* makeView(const QString& identifier);
    // For the delegate: a row view with this identifier that showed another row, its
    // cells still in it, or null.
    TableRowView* makeRowView(const QString& identifier);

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

    // A batch: removals count against the rows before it, insertions against the rows
    // after it, moves from an old row to a new one. Batches nest; the outermost end asks
    // the count again, makes views only for inserted rows and slides the rest. Calls
    // outside a batch form one of their own.
    void beginUpdates();
    void endUpdates();
    void insertRows(const IndexSet& indexes, tableRowAnimation::Options options);
    void removeRows(const IndexSet& indexes, tableRowAnimation::Options options);
    void moveRow(int from, int to);
    // Asks the data source for one row's object value again and hands it to its cells.
    void setObjectValue(int row);
    double rowAnimationDuration() const { return m_rowAnimationDuration; }
    // Seconds; 0 lands every batch at once.
    void setRowAnimationDuration(double seconds) { m_rowAnimationDuration = std::max(0.0, seconds); }
    // Sees every row slide of this table start and end; empty to stop.
    void setRowAnimationRecorder(std::function<void(const TableRowAnimation&)> recorder);
    // Whether rows are sliding now.
    bool isAnimatingRows() const;

    // Top, left, bottom, right.
    QMargins contentInsets() const { return m_insets; }
    void setContentInsets(int top, int left, int bottom, int right);
    // The document point at the viewport's top-left: (−left, −top) at the top.
    QPoint clipOrigin() const;
    // Scrolls so that `origin` is the clip origin (as far as the rows allow). Qt's scroll
    // bars never flash; without `flash` their policy is left as it is.
    void scroll(QPoint origin, bool flash = false);
    // Scrolls as little as needed for `row` to lie between the insets; a row outside
    // the table does nothing.
    void scrollRowToVisible(int row);
    // A child of the viewport kept at `documentRect` while the rows scroll; adding it
    // again only moves it there.
    void addFloatingSubview(QWidget* widget, QRect documentRect);

    // The colour of the grid and of separators drawn with it.
    QColor gridColor() const;
    void setGridColor(std::optional<QColor> color) { m_gridColor = color; }
    // The rows' total height.
    int intrinsicContentHeight() const { return m_numberOfRows * m_rowHeight; }

    // The actions shown beside a row after a swipe; −1 when none are.
    int rowWithRevealedActions() const { return m_swipePanel ? m_swipeRow : -1; }
    // The widget holding the revealed buttons; null when none are shown.
    QWidget* revealedActionsView() const { return m_swipePanel.data(); }
    void hideRowActions();

    // Whether a press may give the focus to `widget` inside a row: true for a widget
    // that takes click focus in a row already selected.
    virtual bool validateProposedFirstResponder(QWidget* widget, QEvent* event);

Q_SIGNALS:
    // After the last slide of the batches so far has ended (at once for duration 0).
    void rowAnimationsFinished();

protected:
    // After every batch, before the views are placed: the selection has moved already.
    virtual void rowsDidChange(const TableRowChanges& changes);
    // The viewport's area below the last row while the rows do not fill the space
    // between the insets: lines at the row pitch in the grid colour by default.
    virtual void drawGrid(QPainter& painter, const QRect& clipRect);

    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forwardMove(QPointF viewportPoint, QPointF global, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void click(QPoint viewportPoint, Qt::KeyboardModifiers modifiers, bool isDouble);
    void layoutRows();
    TableRowView* loadRowView(int row);
    void fill(TableRowView* rowView, int row);
    // A cell that no row holds any more: kept for reuse or deleted.
    void retireCell(QWidget* cell);
    void recycle(TableRowView* rowView);
    // Tells the delegate that `rowView` no longer shows `row`.
    void didRemove(TableRowView* rowView, int row);
    // Keeps for reuse, pools or deletes a row view that no row holds any more (one in
    // use only once its use ends).
    void retire(TableRowView* rowView);
    std::size_t reuseLimit() const;
    void stopSliding(TableRowView* rowView);
    void placeRow(TableRowView* rowView);
    void updateScrollRange();
    void updateSelectionLook();
    void applyBackgroundStyle(TableRowView* rowView);
    void watchFocusTakers(QWidget* root);
    int contentY() const;
    // The document y at the viewport's top.
    int clipY() const;
    int documentTop(const TableRowView* rowView) const;
    void firstAndLastVisible(int& first, int& last) const;
    void applyBatch();
    void slide(TableRowView* rowView, TableRowAnimation::Kind kind, int row, double fromTop, double toTop, bool fade);
    void slideEnded(TableRowView* rowView, const TableRowAnimation& started);
    void record(const TableRowAnimation& animation);
    void placeFloatingSubviews();
    void swipe(QPoint viewportPoint, int dx);
    void placeRowActions();
    // True when a wheel or click went to the row actions.
    bool handleRowActionEvent(QEvent* event);

    struct PendingBatch {
        int depth = 0;
        IndexSet removed;
        IndexSet inserted;
        std::vector<std::pair<int, int>> moved;
        tableRowAnimation::Options insertOptions = 0;
        tableRowAnimation::Options removeOptions = 0;
    };
    struct Floating {
        QPointer<QWidget> widget;
        QRect documentRect;
    };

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
    // Row views and cells with identifiers, kept for reuse.
    std::map<QString, std::vector<TableRowView*>> m_reusableRows;
    std::map<QString, std::vector<QPointer<QWidget>>> m_reusableCells;
    // The cell a column of the row being filled held, offered to `makeView` first.
    QPointer<QWidget> m_offeredCell;
    IndexSet m_selection;
    int m_lastSelected = -1;
    int m_selectingColumn = -1;
    int m_selectedColumn = -1;
    int m_clickedRow = -1;
    int m_clickedColumn = -1;
    PendingBatch m_batch;
    double m_rowAnimationDuration = 0.25;
    std::function<void(const TableRowAnimation&)> m_rowAnimationRecorder;
    // Removed rows still sliding out.
    std::vector<TableRowView*> m_leaving;
    QMargins m_insets;
    std::vector<Floating> m_floating;
    std::optional<QColor> m_gridColor;
    int m_swipeRow = -1;
    TableRowActionEdge m_swipeEdge = TableRowActionEdge::trailing;
    bool m_swipeLoaded = false;
    std::vector<TableViewRowAction> m_swipeActions;
    QPointer<QWidget> m_swipePanel;
    double m_swipeTravel = 0;
};

}
