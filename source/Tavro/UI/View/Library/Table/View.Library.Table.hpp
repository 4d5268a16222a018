#pragma once

#include "Tavro/UI/Component/Component.TableView.Interactive.hpp"
#include "Tavro/UI/View.Model.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Model.hpp"

#include "Platform/UI/TableView.hpp"

#include <QColor>
#include <QPointer>

#include <optional>
#include <set>
#include <vector>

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
    void keyPressEvent(QKeyEvent* event) override;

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
    // Filled with the window's background: rows overlap while they slide, and one row's
    // text must not show through another.
    explicit LibraryTableRowView(QWidget* parent = nullptr);

    platform::ui::BackgroundStyle interiorBackgroundStyle() const override { return platform::ui::BackgroundStyle::normal; }

protected:
    void drawSelection(QPainter& painter, const QRect& rect) override;
    void drawSeparator(QPainter& painter, const QRect& rect) override;
};

// The controller of the library list: keeps the rows in step with its model's items by
// animated batches, applies the seven item actions to the selected rows, offers a swipe
// that deletes one row, and makes every row's view. Its view is the table itself (a
// scroll area). Main thread only.
class LibraryTableViewController : public ModelViewController<LibraryTableViewModel>, public platform::ui::TableViewDelegate {
    Q_OBJECT

public:
    using Rows = LibraryTableViewModel::Rows;

    LibraryTableView* tableView() const { return m_tableView.data(); }

    void setModel(std::shared_ptr<LibraryTableViewModel> model) override;
    std::optional<bool> validate(QObject* item) override;

    // The rows an action from `sender` applies to: from an item's cell menu that item's
    // row (none once it left the list); from anything else the selected rows, none
    // without a selection.
    std::optional<Rows> selection(QObject* sender) const;

    QWidget* viewFor(platform::ui::TableView& table, const platform::ui::TableColumn& column, int row) override;
    platform::ui::TableRowView* rowViewFor(platform::ui::TableView& table, int row) override;
    std::vector<platform::ui::TableViewRowAction> rowActions(platform::ui::TableView& table, int row, platform::ui::TableRowActionEdge edge) override;
    // What the user started in a row that leaves ends with it.
    void didRemoveRowView(platform::ui::TableView& table, platform::ui::TableRowView* rowView, int row) override;

    // The selectors of the item actions, in the order the menus list them.
    static const std::vector<QString>& itemActions();
    // The shown rows read their items' ages again.
    void refreshTimestamps();

protected:
    LibraryTableViewController() = default;
    void initialize() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    platform::reactive::DisposablePtr bind(const std::shared_ptr<LibraryTableViewModel>& model) override;

private:
    friend class platform::ui::ViewController;
    void perform(QObject* sender, void (LibraryTableViewModel::*action)(const Rows&));
    // Animates the rows from `previous` to `next` in one batch.
    void animate(const LibraryTableViewModel::Content& previous, const LibraryTableViewModel::Content& next);

    QPointer<LibraryTableView> m_tableView;
};

// The row height of the library list.
inline constexpr int libraryTableRowHeight = 64;

void addLibraryTableScenes(platform::ui::Storyboard& storyboard);

}
