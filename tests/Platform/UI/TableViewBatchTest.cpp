#include "Platform/UI/TableView.hpp"

#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QScrollBar>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using IndexSet = TableView::IndexSet;
using Kind = TableRowAnimation::Kind;
using Phase = TableRowAnimation::Phase;

struct Item {
    int key;
};

// Shows its object's key, so that screenshots tell the rows apart.
class KeyCell : public TableCellView {
public:
    KeyCell()
        : m_label(new QLabel(this))
    {
        m_label->setGeometry(8, 0, 180, 20);
        setAutoFillBackground(true);
    }
    void setObjectValue(std::any value) override
    {
        if (auto* item = std::any_cast<std::shared_ptr<Item>>(&value))
            m_label->setText(QStringLiteral("Item %1").arg((*item)->key));
        TableCellView::setObjectValue(std::move(value));
    }

private:
    QLabel* m_label;
};

// Distinct objects, one per row; counts what the table asks.
struct Items : TableViewDataSource, TableViewDelegate {
    std::vector<std::shared_ptr<Item>> items;
    int objectValuesAsked = 0;
    int cellsMade = 0;

    explicit Items(int count)
    {
        for (int key = 0; key < count; ++key)
            items.push_back(std::make_shared<Item>(Item { key }));
    }
    std::optional<int> numberOfRows(TableView&) override { return static_cast<int>(items.size()); }
    std::optional<ObjectValue> objectValue(TableView&, const TableColumn*, int row) override
    {
        ++objectValuesAsked;
        if (row < 0 || row >= static_cast<int>(items.size()))
            return std::nullopt;
        return ObjectValue::make(items[static_cast<std::size_t>(row)]);
    }
    QWidget* viewFor(TableView&, const TableColumn&, int) override
    {
        ++cellsMade;
        return new KeyCell;
    }
    std::vector<int> keys() const
    {
        std::vector<int> keys;
        for (auto& item : items)
            keys.push_back(item->key);
        return keys;
    }
};

// Every slide the tables it follows record; it outlives them.
struct Recorder {
    std::vector<TableRowAnimation> events;
    void follow(TableView& table)
    {
        table.setRowAnimationRecorder([this](const TableRowAnimation& animation) { events.push_back(animation); });
    }
    std::vector<TableRowAnimation> phase(Phase phase) const
    {
        std::vector<TableRowAnimation> found;
        for (auto& event : events) {
            if (event.phase == phase)
                found.push_back(event);
        }
        return found;
    }
};

constexpr int rowHeight = 20;

class TableViewBatch : public support::WidgetTest {
protected:
    TableViewBatch() { make(5); }

    void make(int count)
    {
        items = std::make_shared<Items>(count);
        table = std::make_unique<TableView>();
        recorder.follow(*table);
        table->addTableColumn({ "name", 200, 20 });
        table->setRowHeight(rowHeight);
        table->setAllowsMultipleSelection(true);
        table->setDataSource(items);
        table->setDelegate(items);
        table->resize(240, 20 * rowHeight + 2 * table->frameWidth());
        table->show();
    }

    struct Widgets {
        TableRowView* rowView;
        QWidget* cell;
    };
    // The widgets of every loaded row, by the key of its object.
    std::map<int, Widgets> widgetsByKey()
    {
        std::map<int, Widgets> found;
        for (int row = 0; row < table->numberOfRows(); ++row) {
            if (auto* rowView = table->rowView(row, false))
                found[items->items[static_cast<std::size_t>(row)]->key] = { rowView, rowView->view(0) };
        }
        return found;
    }

    // Waits for the end events that prove the slides are over: one per slide started,
    // then the table's own.
    void waitForSlides()
    {
        bool finished = !table->isAnimatingRows();
        auto connection = QObject::connect(table.get(), &TableView::rowAnimationsFinished, [&] { finished = true; });
        ASSERT_TRUE(support::pumpUntil([&] { return finished && recorder.phase(Phase::ended).size() == recorder.phase(Phase::started).size(); }, 60s));
        QObject::disconnect(connection);
        EXPECT_FALSE(table->isAnimatingRows());
    }

    // Every loaded row shows its own object at its own place.
    void expectRowsInPlace()
    {
        for (int row = 0; row < table->numberOfRows(); ++row) {
            auto* rowView = table->rowView(row, false);
            if (!rowView)
                continue;
            EXPECT_EQ(rowView->y(), row * rowHeight) << "row " << row;
            auto* cell = qobject_cast<TableCellView*>(rowView->view(0));
            ASSERT_NE(cell, nullptr);
            auto held = std::any_cast<std::shared_ptr<Item>>(cell->objectValue());
            EXPECT_EQ(held, items->items[static_cast<std::size_t>(row)]) << "row " << row;
        }
    }

    Recorder recorder;
    std::shared_ptr<Items> items;
    std::unique_ptr<TableView> table;
};

struct SlideCase {
    const char* name;
    std::function<void(Items&, TableView&)> change;
    std::vector<int> keys;
    // Expected slides: kind, row, and how far down (negative: up) the row travels.
    std::set<std::tuple<Kind, int, int>> slides;
    int objectValuesAsked;
};

TEST_F(TableViewBatch, SurvivingRowsKeepTheirWidgetsAndSlideToTheirNewPlaces)
{
    std::vector<SlideCase> cases {
        { "insertion at the top",
            [](Items& source, TableView& table) {
                source.items.insert(source.items.begin(), std::make_shared<Item>(Item { 100 }));
                table.insertRows({ 0 }, tableRowAnimation::slideUp);
            },
            { 100, 0, 1, 2, 3, 4 },
            { { Kind::insertion, 0, -rowHeight }, { Kind::move, 1, rowHeight }, { Kind::move, 2, rowHeight }, { Kind::move, 3, rowHeight },
                { Kind::move, 4, rowHeight }, { Kind::move, 5, rowHeight } },
            1 },
        { "removal of row 2",
            [](Items& source, TableView& table) {
                source.items.erase(source.items.begin() + 2);
                table.removeRows({ 2 }, tableRowAnimation::slideDown);
            },
            { 0, 1, 3, 4 },
            { { Kind::removal, 2, rowHeight }, { Kind::move, 2, -rowHeight }, { Kind::move, 3, -rowHeight } },
            0 },
        { "move of the last row to the top",
            [](Items& source, TableView& table) {
                auto last = source.items.back();
                source.items.pop_back();
                source.items.insert(source.items.begin(), last);
                table.moveRow(4, 0);
            },
            { 4, 0, 1, 2, 3 },
            { { Kind::move, 0, -4 * rowHeight }, { Kind::move, 1, rowHeight }, { Kind::move, 2, rowHeight }, { Kind::move, 3, rowHeight },
                { Kind::move, 4, rowHeight } },
            0 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        make(5);
        auto before = widgetsByKey();
        items->objectValuesAsked = 0;
        items->cellsMade = 0;
        recorder.events.clear();
        test.change(*items, *table);
        ASSERT_EQ(items->keys(), test.keys);
        EXPECT_EQ(table->numberOfRows(), static_cast<int>(test.keys.size()));
        EXPECT_EQ(items->objectValuesAsked, test.objectValuesAsked);
        EXPECT_EQ(items->cellsMade, test.objectValuesAsked);
        std::set<std::tuple<Kind, int, int>> slides;
        for (auto& started : recorder.phase(Phase::started)) {
            slides.emplace(started.kind, started.row, started.end.y() - started.start.y());
            EXPECT_DOUBLE_EQ(started.duration, 0.25);
        }
        EXPECT_EQ(slides, test.slides);
        EXPECT_TRUE(table->isAnimatingRows());
        waitForSlides();
        EXPECT_EQ(recorder.phase(Phase::ended).size(), test.slides.size());
        expectRowsInPlace();
        auto after = widgetsByKey();
        for (auto& [key, widgets] : after) {
            if (auto old = before.find(key); old != before.end()) {
                EXPECT_EQ(widgets.rowView, old->second.rowView) << "key " << key;
                EXPECT_EQ(widgets.cell, old->second.cell) << "key " << key;
            }
        }
    }
}

TEST_F(TableViewBatch, RowNumbersCountRemovalsAgainstTheOldRowsAndInsertionsAgainstTheNew)
{
    make(10);
    table->setRowAnimationDuration(0);
    auto before = widgetsByKey();
    // By hand: old rows 1 and 4 leave, then a new object lands at new row 2.
    auto removedOne = items->items[1];
    auto removedFour = items->items[4];
    std::erase(items->items, removedOne);
    std::erase(items->items, removedFour);
    items->items.insert(items->items.begin() + 2, std::make_shared<Item>(Item { 100 }));
    ASSERT_EQ(items->keys(), (std::vector<int> { 0, 2, 100, 3, 5, 6, 7, 8, 9 }));

    table->beginUpdates();
    table->removeRows({ 1 }, tableRowAnimation::slideDown);
    table->beginUpdates();
    table->insertRows({ 2 }, tableRowAnimation::slideUp);
    table->removeRows({ 4 }, tableRowAnimation::slideDown);
    table->endUpdates();
    EXPECT_EQ(table->numberOfRows(), 10) << "nothing happens before the outermost end";
    table->endUpdates();

    EXPECT_EQ(table->numberOfRows(), 9);
    expectRowsInPlace();
    for (auto& [key, widgets] : widgetsByKey()) {
        if (key != 100) {
            EXPECT_EQ(widgets.rowView, before[key].rowView) << "key " << key;
        }
    }
}

TEST_F(TableViewBatch, DurationZeroLandsTheBatchAtOnce)
{
    table->setRowAnimationDuration(0);
    int finished = 0;
    QObject::connect(table.get(), &TableView::rowAnimationsFinished, [&] { ++finished; });
    items->items.insert(items->items.begin(), std::make_shared<Item>(Item { 100 }));
    table->insertRows({ 0 }, tableRowAnimation::slideUp | tableRowAnimation::effectFade);
    EXPECT_FALSE(table->isAnimatingRows());
    EXPECT_EQ(finished, 1);
    expectRowsInPlace();
    EXPECT_EQ(recorder.phase(Phase::started).size(), 6u);
    EXPECT_EQ(recorder.phase(Phase::ended).size(), 6u);
    for (auto& event : recorder.events)
        EXPECT_EQ(event.duration, 0);
}

TEST_F(TableViewBatch, ABatchDuringSlidesStartsFromThePositionsOnScreen)
{
    table->setRowAnimationDuration(5);
    items->items.insert(items->items.begin(), std::make_shared<Item>(Item { 100 }));
    table->insertRows({ 0 }, tableRowAnimation::slideUp);
    auto* sliding = table->rowView(3, false);
    ASSERT_TRUE(support::pumpUntil([&] { return sliding->y() > 2 * rowHeight; }, 60s)) << "the row moves towards row 3";
    ASSERT_LT(sliding->y(), 3 * rowHeight);
    int onScreen = sliding->y();

    recorder.events.clear();
    table->setRowAnimationDuration(0);
    items->items.erase(items->items.begin());
    table->removeRows({ 0 }, tableRowAnimation::slideDown);
    std::vector<std::tuple<Phase, int, int>> seen;
    for (auto& event : recorder.events) {
        if (event.rowView == sliding)
            seen.emplace_back(event.phase, event.start.y(), event.end.y());
    }
    // The first slide is cut short where the row stands; the next starts there.
    EXPECT_EQ(seen,
        (std::vector<std::tuple<Phase, int, int>> {
            { Phase::ended, 2 * rowHeight, onScreen }, { Phase::started, onScreen, 2 * rowHeight }, { Phase::ended, onScreen, 2 * rowHeight } }));
    EXPECT_FALSE(table->isAnimatingRows());
    expectRowsInPlace();
}

TEST_F(TableViewBatch, TheSelectionMovesWithItsRows)
{
    table->setRowAnimationDuration(0);
    table->selectRowIndexes({ 2, 4 }, false);
    items->items.insert(items->items.begin(), std::make_shared<Item>(Item { 100 }));
    table->insertRows({ 0 }, tableRowAnimation::slideUp);
    EXPECT_EQ(table->selectedRowIndexes(), (IndexSet { 3, 5 }));
    EXPECT_TRUE(table->rowView(3, false)->isSelected());
    EXPECT_FALSE(table->rowView(2, false)->isSelected());
    EXPECT_TRUE(table->rowView(2, false)->isNextRowSelected());

    items->items.erase(items->items.begin() + 3);
    table->removeRows({ 3 }, tableRowAnimation::slideDown);
    EXPECT_EQ(table->selectedRowIndexes(), (IndexSet { 4 })) << "old row 5 is row 4 now";
    EXPECT_EQ(table->selectedRow(), 4);
}

TEST_F(TableViewBatch, SetObjectValueRefreshesOneRowInPlace)
{
    auto* cell = qobject_cast<TableCellView*>(table->view(0, 2, false));
    ASSERT_NE(cell, nullptr);
    auto replacement = std::make_shared<Item>(Item { 200 });
    items->items[2] = replacement;
    items->objectValuesAsked = 0;
    table->setObjectValue(2);
    EXPECT_EQ(table->view(0, 2, false), cell);
    EXPECT_EQ(std::any_cast<std::shared_ptr<Item>>(cell->objectValue()), replacement);
    EXPECT_EQ(items->objectValuesAsked, 1);
}

TEST_F(TableViewBatch, ManyRowsMakeViewsOnlyForWhatIsSeen)
{
    make(10000);
    std::set<TableRowView*> seen;
    auto collect = [&] {
        for (auto* rowView : table->viewport()->findChildren<TableRowView*>())
            seen.insert(rowView);
    };
    collect();
    auto before = seen.size();
    items->items.insert(items->items.begin(), std::make_shared<Item>(Item { -1 }));
    table->insertRows({ 0 }, tableRowAnimation::slideUp);
    collect();
    waitForSlides();
    collect();
    EXPECT_LE(seen.size(), before + 1);
    int bound = 21 + 4;
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    EXPECT_LE(table->rowViewCount(), bound);
    EXPECT_NE(table->rowView(10000, false), nullptr);
    table->verticalScrollBar()->setValue(0);
    EXPECT_LE(table->rowViewCount(), bound);
    expectRowsInPlace();
}

TEST_F(TableViewBatch, ScreenshotsMidInsertionAndMidRemoval)
{
    table->setRowAnimationDuration(5);
    items->items.insert(items->items.begin() + 1, std::make_shared<Item>(Item { 100 }));
    table->insertRows({ 1 }, tableRowAnimation::slideUp | tableRowAnimation::effectFade);
    auto* inserted = table->rowView(1, false);
    ASSERT_TRUE(support::pumpUntil([&] { return inserted->y() < 2 * rowHeight - 4; }, 60s));
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*table, "midInsertion")));
    waitForSlides();

    items->items.erase(items->items.begin() + 3);
    table->removeRows({ 3 }, tableRowAnimation::slideDown | tableRowAnimation::effectFade);
    auto* below = table->rowView(3, false);
    ASSERT_TRUE(support::pumpUntil([&] { return below->y() < 4 * rowHeight - 4; }, 60s));
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*table, "midRemoval")));
    table->setRowAnimationDuration(0);
    table->reloadData();
    EXPECT_FALSE(table->isAnimatingRows());
    expectRowsInPlace();
}

class TableViewInsets : public TableViewBatch {
protected:
    TableViewInsets()
    {
        make(100);
        table->setContentInsets(41, 0, 30, 0);
    }
    int viewportHeight() { return table->viewport()->height(); }
};

TEST_F(TableViewInsets, RowsRestBelowTheTopInsetAndEndAboveTheBottomInset)
{
    EXPECT_EQ(table->contentInsets(), QMargins(0, 41, 0, 30));
    EXPECT_EQ(table->rowView(0, false)->y(), 41);
    EXPECT_EQ(table->clipOrigin(), QPoint(0, -41));

    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    auto* last = table->rowView(99, false);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->geometry().bottom() + 1, viewportHeight() - 30);

    table->scroll(QPoint(0, -41));
    EXPECT_EQ(table->clipOrigin(), QPoint(0, -41));
    EXPECT_EQ(table->rowView(0, false)->y(), 41);
    EXPECT_EQ(table->row(table->viewport()->mapTo(table.get(), QPoint(5, 41))), 0);
    EXPECT_EQ(table->row(table->viewport()->mapTo(table.get(), QPoint(5, 40))), -1);

    table->scroll(QPoint(0, 100));
    EXPECT_EQ(table->clipOrigin(), QPoint(0, 100));
    EXPECT_EQ(table->rowView(5, false)->y(), 0);
}

TEST_F(TableViewInsets, LeftAndRightInsetsShiftTheColumns)
{
    table->setContentInsets(41, 12, 30, 8);
    EXPECT_EQ(table->clipOrigin(), QPoint(-12, -41));
    auto* rowView = table->rowView(0, false);
    EXPECT_EQ(rowView->x(), 12);
    EXPECT_EQ(rowView->width(), table->viewport()->width() - 20);
    EXPECT_EQ(table->column(table->viewport()->mapTo(table.get(), QPoint(11, 50))), -1);
    EXPECT_EQ(table->column(table->viewport()->mapTo(table.get(), QPoint(12, 50))), 0);
}

TEST_F(TableViewInsets, AFloatingSubviewStaysAtItsDocumentPlace)
{
    auto* line = new QWidget;
    table->addFloatingSubview(line, QRect(0, -1, table->viewport()->width(), 1));
    EXPECT_EQ(line->parentWidget(), table->viewport());
    for (int origin : { -41, -30, 0, 7, 300, -41 }) {
        SCOPED_TRACE(origin);
        table->scroll(QPoint(0, origin));
        ASSERT_EQ(table->clipOrigin().y(), origin);
        EXPECT_EQ(line->geometry().bottom() + 1, table->rowView(0, true)->y());
        EXPECT_EQ(line->height(), 1);
    }
}

TEST_F(TableViewInsets, ScreenshotUnderATranslucentHeader)
{
    table->resize(240, 300);
    table->scroll(QPoint(0, -10));
    auto* header = new QWidget(table.get());
    header->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(255, 255, 255, 128));
    header->setPalette(palette);
    header->setGeometry(table->viewport()->geometry().left(), table->viewport()->geometry().top(), table->viewport()->width(), 40);
    header->show();
    table->selectRowIndexes({ 0 }, false);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*table, "underHeader")));
}

}}
}
