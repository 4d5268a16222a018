#include "Platform/UI/TableView.hpp"

#include "Platform/UI/Window.hpp"
#include "Support/DoubleClick.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QFile>

#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <memory>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using IndexSet = TableView::IndexSet;

struct Numbers : TableViewDataSource {
    int count = 10000;
    std::optional<int> numberOfRows(TableView&) override { return count; }
    std::optional<ObjectValue> objectValue(TableView&, const TableColumn*, int row) override { return ObjectValue::make(row); }
};

struct Cells : TableViewDelegate {
    int made = 0;
    QWidget* viewFor(TableView&, const TableColumn&, int) override
    {
        ++made;
        return new TableCellView;
    }
};

// Counts the selections that reach the override, as user clicks do.
class CountingTable : public TableView {
public:
    struct Call {
        IndexSet indexes;
        bool extending;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;
    void selectRowIndexes(const IndexSet& indexes, bool extending) override
    {
        calls.push_back({ indexes, extending });
        TableView::selectRowIndexes(indexes, extending);
    }
};

class TableViewTest : public support::WidgetTest {
protected:
    TableViewTest()
    {
        table.addTableColumn({ "first", 100, 20 });
        table.addTableColumn({ "second", 100, 20 });
        table.setRowHeight(20);
        table.setAllowsMultipleSelection(true);
        table.setDataSource(numbers);
        table.setDelegate(cells);
        table.resize(240, 400 + 2 * table.frameWidth());
        table.show();
    }

    QPoint centre(int column, int row) { return table.view(column, row, true)->mapTo(&table, table.view(column, row, true)->rect().center()); }
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        auto* rowView = table.rowView(row, true);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, modifiers, rowView->geometry().center());
    }

    std::shared_ptr<Numbers> numbers = std::make_shared<Numbers>();
    std::shared_ptr<Cells> cells = std::make_shared<Cells>();
    CountingTable table;
};

TEST_F(TableViewTest, OnlyTheVisibleRowsHaveViews)
{
    EXPECT_EQ(table.numberOfRows(), 10000);
    EXPECT_LE(table.rowViewCount(), 21 + 4);
    EXPECT_EQ(table.rowView(500, false), nullptr);
    EXPECT_EQ(table.view(0, 500, false), nullptr);
    table.verticalScrollBar()->setValue(20 * 5000);
    EXPECT_NE(table.rowView(5000, false), nullptr);
    EXPECT_LE(table.rowViewCount(), 21 + 4);
    auto* cell = qobject_cast<TableCellView*>(table.view(1, 5003, false));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(std::any_cast<int>(cell->objectValue()), 5003);
}

TEST_F(TableViewTest, RowsAndColumnsAreFoundAtCellCentres)
{
    for (int row : { 0, 7, 19 }) {
        for (int column : { 0, 1 }) {
            EXPECT_EQ(table.row(centre(column, row)), row);
            EXPECT_EQ(table.column(centre(column, row)), column);
        }
    }
    EXPECT_EQ(table.row(QPoint(-5, 10)), -1);
}

// The viewport shows 20 rows of 20 points; a top and bottom inset of 10 hide half a
// row at each end. Each case scrolls from a start row at the top to a target row.
TEST_F(TableViewTest, ScrollingARowToVisibleMovesAsLittleAsNeededAndIgnoresRowsOutside)
{
    table.setContentInsets(10, 0, 10, 0);
    struct Case {
        int startTop;
        int row;
        int expectedTop; // the first row at the visible top afterwards (document y / 20)
    };
    // A row already between the insets stays where it is; one above comes to the top,
    // one below to the bottom (its bottom at the bottom inset).
    for (auto [startTop, row, expectedTop] : std::vector<Case> { { 100, 105, 100 }, { 100, 98, 98 }, { 100, 130, 112 }, { 0, 0, 0 }, { 100, 9999, 9981 } }) {
        table.verticalScrollBar()->setValue(startTop * 20);
        table.scrollRowToVisible(row);
        EXPECT_EQ(table.verticalScrollBar()->value(), expectedTop * 20) << "row " << row << " from " << startTop;
        auto* rowView = table.rowView(row, false);
        ASSERT_NE(rowView, nullptr) << row;
        EXPECT_GE(rowView->geometry().top(), 10) << row;
        EXPECT_LE(rowView->geometry().bottom() + 1, table.viewport()->height() - 10) << row;
    }
    for (int outside : { -1, 10000, 20000 }) {
        table.verticalScrollBar()->setValue(40 * 20);
        table.scrollRowToVisible(outside);
        EXPECT_EQ(table.verticalScrollBar()->value(), 40 * 20) << outside;
    }
    numbers->count = 0;
    table.reloadData();
    table.scrollRowToVisible(0);
    EXPECT_EQ(table.verticalScrollBar()->value(), 0);
}

TEST_F(TableViewTest, ClicksAndKeysSelectThroughTheOverride)
{
    clickRow(2);
    clickRow(4, Qt::ShiftModifier);
    clickRow(7, Qt::ControlModifier);
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet { 2, 3, 4, 7 }));
    EXPECT_EQ(table.calls, (std::vector<CountingTable::Call> { { { 2 }, false }, { { 2, 3, 4 }, true }, { { 7 }, true } }));
    EXPECT_EQ(table.selectedRow(), 7);
    EXPECT_EQ(table.selectedColumn(), 1) << "the rows' centres lie in the second column";

    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet { 8 });
    QTest::keyClick(&table, Qt::Key_Up);
    QTest::keyClick(&table, Qt::Key_Up);
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet { 6 });
    EXPECT_EQ(table.selectedColumn(), -1) << "two columns, selected from the keyboard";
}

TEST_F(TableViewTest, SelectedRowsAreEmphasizedOnlyInTheKeyWindow)
{
    auto window = Window::make(QRect(40, 40, 260, 420), styleMask::titled);
    auto* inside = new TableView;
    inside->addTableColumn({ "only", 100, 20 });
    inside->setDataSource(numbers);
    inside->setDelegate(cells);
    window->setContentView(inside);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));
    inside->selectRowIndexes({ 1 }, false);
    auto* cell = qobject_cast<TableCellView*>(inside->view(0, 1, false));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->backgroundStyle(), BackgroundStyle::emphasized);
    EXPECT_EQ(qobject_cast<TableCellView*>(inside->view(0, 2, false))->backgroundStyle(), BackgroundStyle::normal);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "key")));

    auto other = Window::make(QRect(400, 40, 100, 100), styleMask::titled);
    other->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return cell->backgroundStyle() == BackgroundStyle::normal; }, 60s));
    EXPECT_TRUE(inside->rowView(1, false)->isSelected());
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "notKey")));
}

TEST_F(TableViewTest, DoubleClicksSendTheDoubleAction)
{
    std::vector<QString> sent;
    struct Receiver : Responder {
        std::vector<QString>* sent;
        explicit Receiver(std::vector<QString>* log) : sent(log)
        {
            addAction("open:", [this](QObject*) { sent->push_back("open:"); });
            addAction("pick:", [this](QObject*) { sent->push_back("pick:"); });
        }
    } receiver(&sent);
    table.setTarget(&receiver);
    table.setAction("pick:");
    table.setDoubleAction("open:");
    // Qt delivers a double click as a press, a release, then the double-click event.
    auto point = table.rowView(3, false)->geometry().center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, point);
    support::doubleClick(table.viewport(), Qt::LeftButton, point);
    EXPECT_EQ(sent, (std::vector<QString> { "pick:", "open:" }));
    EXPECT_EQ(table.clickedRow(), 3);
}

}}
}
