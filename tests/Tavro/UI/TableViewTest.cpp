#include "Tavro/UI/Component/Component.TableView.hpp"

#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"

#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::ui::ObjectValue;
using IndexSet = platform::ui::TableView::IndexSet;

struct Item {
    int key;
    friend bool operator==(const Item& a, const Item& b) { return a.key == b.key; }
};

struct Source : platform::ui::TableViewDataSource {
    std::vector<std::shared_ptr<Item>> items;
    bool answersObjects = true;
    std::optional<int> numberOfRows(platform::ui::TableView&) override { return static_cast<int>(items.size()); }
    std::optional<ObjectValue> objectValue(platform::ui::TableView&, const platform::ui::TableColumn*, int row) override
    {
        if (!answersObjects || row < 0 || row >= static_cast<int>(items.size()))
            return std::nullopt;
        return ObjectValue::make(items[static_cast<std::size_t>(row)]);
    }
};

// Cells of the column "plain" are no table cell views.
struct Cells : platform::ui::TableViewDelegate {
    QWidget* viewFor(platform::ui::TableView&, const platform::ui::TableColumn& column, int) override
    {
        if (column.identifier == "plain")
            return new QWidget;
        return TableCellView::make();
    }
};

std::vector<std::shared_ptr<Item>> items(std::initializer_list<int> keys)
{
    std::vector<std::shared_ptr<Item>> made;
    for (int key : keys)
        made.push_back(std::make_shared<Item>(Item { key }));
    return made;
}

class TableViewTest : public support::WidgetTest {
protected:
    TableViewTest()
    {
        source->items = items({ 0, 1, 2, 3, 4, 5 });
        table.addTableColumn({ "name", 200, 20 });
        table.setAllowsMultipleSelection(true);
        table.setDataSource(source);
        table.setDelegate(cells);
        table.resize(300, 240);
        table.show();
    }

    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<Cells> cells = std::make_shared<Cells>();
    TableView table;
};

TEST_F(TableViewTest, ARowStaysSelectedWhileTheSameOrAnEqualObjectStaysInIt)
{
    struct Case {
        const char* name;
        IndexSet selected;
        std::function<void(Source&)> change;
        IndexSet expected;
    };
    std::vector<Case> cases {
        { "same objects", { 1, 3 }, [](Source&) { }, { 1, 3 } },
        { "an equal, distinct object", { 2 }, [](Source& s) { s.items[2] = std::make_shared<Item>(Item { 2 }); }, { 2 } },
        { "an unequal object", { 2 }, [](Source& s) { s.items[2] = std::make_shared<Item>(Item { 20 }); }, {} },
        { "moved by an insertion", { 2 }, [](Source& s) { s.items.insert(s.items.begin() + 1, std::make_shared<Item>(Item { 10 })); }, {} },
        { "beyond the new count", { 5 }, [](Source& s) { s.items.resize(3); }, {} },
    };
    for (const auto& c : cases) {
        source->items = items({ 0, 1, 2, 3, 4, 5 });
        table.reloadData();
        table.selectRowIndexes(c.selected, false);
        c.change(*source);
        table.reloadData();
        EXPECT_EQ(table.selectedRowIndexes(), c.expected) << c.name;
    }
}

TEST_F(TableViewTest, TheRememberedSelectionMovesWithABatchAndSurvivesTheNextReload)
{
    table.setRowAnimationDuration(0);
    table.selectRowIndexes({ 2, 4 }, false);
    source->items.insert(source->items.begin(), std::make_shared<Item>(Item { 10 }));
    table.insertRows({ 0 }, platform::ui::tableRowAnimation::slideUp);
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet { 3, 5 }));
    table.reloadData();
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet { 3, 5 })) << "the reload finds the same objects in the rows remembered";

    source->items.erase(source->items.begin() + 3);
    table.removeRows({ 3 }, platform::ui::tableRowAnimation::slideDown);
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet { 4 }));
    table.reloadData();
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet { 4 }));
    EXPECT_EQ(std::any_cast<std::shared_ptr<Item>>(table.selectedCellView()->objectValue())->key, 4);
}

TEST_F(TableViewTest, WithoutObjectsEveryReloadClearsAndWithoutDataSourceNothingChanges)
{
    source->answersObjects = false;
    table.selectRowIndexes({ 1 }, false);
    table.reloadData();
    EXPECT_TRUE(table.selectedRowIndexes().empty());

    source->answersObjects = true;
    table.selectRowIndexes({ 1 }, false);
    table.setDataSource({});
    table.selectRowIndexes({}, true);
    table.reloadData();
    EXPECT_TRUE(table.selectedRowIndexes().empty()) << "no rows without a data source";
}

TEST_F(TableViewTest, AReloadWithoutDataSourceLeavesTheSelectionAlone)
{
    auto other = std::make_shared<Source>();
    other->items = items({ 0, 1, 2 });
    table.setDataSource(other);
    table.selectRowIndexes({ 1 }, false);
    other.reset(); // the table's reference is weak
    table.reloadData();
    EXPECT_EQ(table.numberOfRows(), 0);
    table.selectRowIndexes({}, true);
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet {}) << "rows out of range cannot stay";
}

TEST_F(TableViewTest, DidReloadDataFiresOncePerReloadAfterTheRestore)
{
    table.selectRowIndexes({ 2 }, false);
    std::vector<IndexSet> seen;
    didReloadData(table).observeValues([&](platform::reactive::Unit) { seen.push_back(table.selectedRowIndexes()); });
    table.reloadData();
    source->items[2] = std::make_shared<Item>(Item { 99 });
    table.reloadData();
    EXPECT_EQ(seen, (std::vector<IndexSet> { { 2 }, {} }));
}

TEST_F(TableViewTest, TheSelectedCellViewIsATableCellViewOfTheSelectedRow)
{
    EXPECT_EQ(table.selectedCellView(), nullptr);
    table.selectRowIndexes({ 3 }, false);
    auto* cell = table.selectedCellView();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell, table.view(0, 3, false));
    auto shown = std::any_cast<std::shared_ptr<Item>>(cell->objectValue());
    EXPECT_EQ(shown, source->items[3]);

    TableView plain;
    plain.addTableColumn({ "plain", 100, 10 });
    plain.setDataSource(source);
    plain.setDelegate(cells);
    plain.selectRowIndexes({ 1 }, false);
    EXPECT_EQ(plain.selectedColumn(), 0);
    EXPECT_EQ(plain.selectedCellView(), nullptr);
}

TEST_F(TableViewTest, TheSelectedCellViewPropertyChangesOnClicksOnly)
{
    auto property = selectedCellViewProperty(table);
    std::vector<platform::ui::TableCellView*> changes;
    property->signal().observeValues([&](platform::ui::TableCellView* view) { changes.push_back(view); });
    table.selectRowIndexes({ 1 }, false);
    EXPECT_TRUE(changes.empty());

    auto* row2 = table.rowView(2, false);
    ASSERT_NE(row2, nullptr);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, row2->geometry().center());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], table.view(0, 2, false));
    EXPECT_EQ(property->value(), changes[0]);

    // Below the last row: the click still sends (and clears the selection).
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(10, table.viewport()->height() - 2));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], nullptr);
    EXPECT_EQ(table.clickedRow(), -1);
}

}}
}
