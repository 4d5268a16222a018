// One animated-table insertion costs about what Qt's own list costs: a row inserted at
// row 0 of a 10 000-row platform table (batch applied with duration 0, the visible rows
// laid out) beside QStandardItemModel::insertRow at 0 under a QListView of as many rows
// (its items laid out again), in one run. Rounds alternate between the sides so both
// see the same load; the best round of each counts. Target: at most 2x.

#include "Platform/UI/TableView.hpp"

#include <QApplication>
#include <QListView>
#include <QStandardItemModel>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int startRows = 10'000;
constexpr int insertionsPerRound = 200;
constexpr int rounds = 9;

double seconds(const std::function<void()>& work)
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Item {
    int key;
};

struct Rows : platform::ui::TableViewDataSource, platform::ui::TableViewDelegate {
    std::vector<std::shared_ptr<Item>> items;
    std::optional<int> numberOfRows(platform::ui::TableView&) override { return static_cast<int>(items.size()); }
    std::optional<platform::ui::ObjectValue> objectValue(platform::ui::TableView&, const platform::ui::TableColumn*, int row) override
    {
        return platform::ui::ObjectValue::make(items[static_cast<std::size_t>(row)]);
    }
    QWidget* viewFor(platform::ui::TableView&, const platform::ui::TableColumn&, int) override { return new platform::ui::TableCellView; }
};

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);

    auto rows = std::make_shared<Rows>();
    for (int key = 0; key < startRows; ++key)
        rows->items.push_back(std::make_shared<Item>(Item { key }));
    platform::ui::TableView table;
    table.addTableColumn({ "name", 200, 20 });
    table.setRowHeight(24);
    table.setRowAnimationDuration(0);
    table.setDataSource(rows);
    table.setDelegate(rows);
    table.resize(300, 480);
    table.show();

    QStandardItemModel model;
    for (int key = 0; key < startRows; ++key)
        model.appendRow(new QStandardItem(QString::number(key)));
    QListView list;
    list.setUniformItemSizes(true);
    list.setModel(&model);
    list.resize(300, 480);
    list.show();
    QApplication::processEvents();

    int nextKey = startRows;
    double bestTable = std::numeric_limits<double>::infinity();
    double bestList = std::numeric_limits<double>::infinity();
    for (int round = 0; round < rounds; ++round) {
        bestTable = std::min(bestTable, seconds([&] {
            for (int run = 0; run < insertionsPerRound; ++run) {
                rows->items.insert(rows->items.begin(), std::make_shared<Item>(Item { nextKey++ }));
                table.insertRows({ 0 }, platform::ui::tableRowAnimation::slideUp);
            }
        }));
        bestList = std::min(bestList, seconds([&] {
            for (int run = 0; run < insertionsPerRound; ++run) {
                model.insertRow(0, new QStandardItem(QString::number(nextKey++)));
                list.doItemsLayout();
            }
        }));
    }
    double ratio = bestTable / bestList;
    bool sound = table.numberOfRows() == static_cast<int>(rows->items.size()) && !table.isAnimatingRows() && table.rowViewCount() <= 21 + 4;
    std::printf("table insertion %.1f us, list insertion %.1f us, ratio %.2f (target <= 2): %s; rows %d, row views %d\n",
        bestTable / insertionsPerRound * 1e6, bestList / insertionsPerRound * 1e6, ratio, ratio <= 2 ? "met" : "NOT met", table.numberOfRows(),
        table.rowViewCount());
    return ratio <= 2 && sound ? 0 : 1;
}
