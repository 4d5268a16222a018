#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/TableView.hpp"

#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using IndexSet = TableView::IndexSet;

constexpr int rowHeight = 20;

// Notes what it draws: its separator's flag (selected or above a selected row), its
// selection, and each paint.
class NotingRowView : public TableRowView {
public:
    std::map<int, bool>* separatorFlags = nullptr;
    std::map<int, int>* paints = nullptr;
    std::map<int, int>* selections = nullptr;
    int row = -1;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++(*paints)[row];
        TableRowView::paintEvent(event);
    }
    void drawSelection(QPainter& painter, const QRect& rect) override
    {
        ++(*selections)[row];
        TableRowView::drawSelection(painter, rect);
    }
    void drawSeparator(QPainter& painter, const QRect& rect) override
    {
        (*separatorFlags)[row] = isSelected() || isNextRowSelected();
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), tableView()->gridColor());
    }
};

struct Rows : TableViewDataSource, TableViewDelegate {
    int count = 5;
    std::map<int, bool> separatorFlags;
    std::map<int, int> paints;
    std::map<int, int> selections;
    std::vector<TableRowActionEdge> edgesAsked;
    std::vector<std::pair<QString, int>> handled;

    std::optional<int> numberOfRows(TableView&) override { return count; }
    std::optional<ObjectValue> objectValue(TableView&, const TableColumn*, int row) override { return ObjectValue::make(row); }
    QWidget* viewFor(TableView&, const TableColumn&, int) override { return new TableCellView; }
    TableRowView* rowViewFor(TableView&, int row) override
    {
        auto* rowView = new NotingRowView;
        rowView->separatorFlags = &separatorFlags;
        rowView->paints = &paints;
        rowView->selections = &selections;
        rowView->row = row;
        return rowView;
    }
    std::vector<TableViewRowAction> rowActions(TableView&, int, TableRowActionEdge edge) override
    {
        edgesAsked.push_back(edge);
        if (edge == TableRowActionEdge::leading)
            return {};
        auto note = [this](const TableViewRowAction& action, int row) { handled.emplace_back(action.title, row); };
        return { { TableViewRowAction::Style::destructive, "Delete", std::nullopt, note }, { TableViewRowAction::Style::regular, "Share", std::nullopt, note } };
    }
};

class GridCountingTable : public TableView {
public:
    int gridDrawn = 0;

protected:
    void drawGrid(QPainter& painter, const QRect& clipRect) override
    {
        ++gridDrawn;
        TableView::drawGrid(painter, clipRect);
    }
};

class TableViewDrawing : public support::WidgetTest {
public:
    TableViewDrawing()
    {
        table.addTableColumn({ "name", 200, 20 });
        table.setRowHeight(rowHeight);
        table.setAllowsMultipleSelection(true);
        table.setDataSource(rows);
        table.setDelegate(rows);
        table.resize(240, 10 * rowHeight + 2 * table.frameWidth());
        table.show();
    }

    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    GridCountingTable table;
};

TEST_F(TableViewDrawing, TheGridIsDrawnOnlyWhileTheRowsDoNotFillTheViewport)
{
    struct Case {
        int count;
        bool drawn;
    };
    for (auto [count, drawn] : { Case { 2, true }, Case { 9, true }, Case { 10, false }, Case { 40, false } }) {
        SCOPED_TRACE(count);
        rows->count = count;
        table.reloadData();
        table.gridDrawn = 0;
        auto picture = table.viewport()->grab().toImage();
        EXPECT_EQ(table.gridDrawn > 0, drawn);
        EXPECT_EQ(table.intrinsicContentHeight(), count * rowHeight);
        if (drawn) {
            // The line along the first empty row's bottom, in the grid colour.
            EXPECT_EQ(picture.pixelColor(50, (count + 1) * rowHeight - 1).rgb(), table.gridColor().rgb());
            EXPECT_NE(picture.pixelColor(50, (count + 1) * rowHeight - 2).rgb(), table.gridColor().rgb());
        }
    }
}

TEST_F(TableViewDrawing, SeparatorsKnowTheSelectionOfTheirRowAndTheNext)
{
    table.selectRowIndexes({ 3 }, false);
    rows->separatorFlags.clear();
    table.viewport()->grab();
    EXPECT_EQ(rows->separatorFlags, (std::map<int, bool> { { 0, false }, { 1, false }, { 2, true }, { 3, true }, { 4, false } }));
    EXPECT_EQ(rows->selections, (std::map<int, int> { { 3, 1 } })) << "only the selected row draws a selection";
    EXPECT_TRUE(table.rowView(2, false)->isNextRowSelected());
    EXPECT_FALSE(table.rowView(3, false)->isNextRowSelected());
}

TEST_F(TableViewDrawing, SelectingARowRepaintsItAndTheRowAbove)
{
    ASSERT_TRUE(support::pumpUntil([&] { return rows->paints.size() == 5; }, 60s)) << "every row painted once shown";
    rows->paints.clear();
    table.selectRowIndexes({ 3 }, false);
    ASSERT_TRUE(support::pumpUntil([&] { return rows->paints[2] > 0 && rows->paints[3] > 0; }, 60s));
    EXPECT_EQ(rows->paints[0] + rows->paints[1] + rows->paints[4], 0);
}

TEST_F(TableViewDrawing, SystemColorsDifferBetweenLightAndDark)
{
    for (auto color : { SystemColor::grid, SystemColor::separator, SystemColor::text, SystemColor::controlBackground }) {
        SCOPED_TRACE(static_cast<int>(color));
        EXPECT_NE(systemColor(color, Appearance::aqua()), systemColor(color, Appearance::darkAqua()));
        EXPECT_TRUE(systemColor(color, Appearance::aqua()).isValid());
    }
    EXPECT_EQ(table.gridColor(), systemColor(SystemColor::grid, Appearance::aqua()));
    setAppearance(&table, Appearance::darkAqua());
    EXPECT_EQ(table.gridColor(), systemColor(SystemColor::grid, Appearance::darkAqua()));
    table.setGridColor(QColor(Qt::red));
    EXPECT_EQ(table.gridColor(), QColor(Qt::red));
}

class PlainRowView : public TableRowView {
public:
    BackgroundStyle interiorBackgroundStyle() const override { return BackgroundStyle::normal; }
};

TEST_F(TableViewDrawing, CellsGetTheRowsInteriorBackgroundStyle)
{
    struct PlainRows : Rows {
        TableRowView* rowViewFor(TableView&, int) override { return new PlainRowView; }
    };
    auto window = std::make_unique<QWidget>();
    auto* inside = new TableView(window.get());
    auto plain = std::make_shared<PlainRows>();
    auto emphasizing = std::make_shared<Rows>();
    inside->addTableColumn({ "only", 100, 20 });
    inside->setDataSource(emphasizing);
    inside->setDelegate(emphasizing);
    inside->resize(200, 200);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(support::pumpUntil([&] { return inside->isActiveWindow(); }, 60s));
    inside->selectRowIndexes({ 1 }, false);
    EXPECT_EQ(qobject_cast<TableCellView*>(inside->view(0, 1, false))->backgroundStyle(), BackgroundStyle::emphasized);
    inside->setDelegate(plain);
    inside->selectRowIndexes({ 1 }, false);
    EXPECT_TRUE(inside->rowView(1, false)->isSelected());
    EXPECT_EQ(qobject_cast<TableCellView*>(inside->view(0, 1, false))->backgroundStyle(), BackgroundStyle::normal);
}

class TableViewRowActions : public TableViewDrawing {
public:
    TableViewRowActions()
    {
        rows->count = 8;
        table.reloadData();
    }

    void swipe(int row, QPoint pixels)
    {
        // At the middle of the row's place, whatever lies there now.
        QPoint point(table.viewport()->width() / 2, row * rowHeight + rowHeight / 2);
        auto* under = table.viewport()->childAt(point);
        auto* cell = under ? under : table.viewport();
        QPointF at(cell->mapFrom(table.viewport(), point));
        QWheelEvent wheel(at, cell->mapToGlobal(at), pixels, pixels * 2, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // As the window system delivers it: only such a wheel event travels up from the
        // cell to the table.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::instance()->notify(cell, &wheel);
    }
    QPushButton* button(const QString& title)
    {
        auto* panel = table.revealedActionsView();
        if (!panel)
            return nullptr;
        for (auto* button : panel->findChildren<QPushButton*>()) {
            if (button->text() == title)
                return button;
        }
        return nullptr;
    }
};

TEST_F(TableViewRowActions, ASwipeRevealsTheTrailingButtonsAndAClickRunsOne)
{
    table.selectRowIndexes({ 0, 4 }, false);
    swipe(2, QPoint(-80, 0));
    EXPECT_EQ(table.rowWithRevealedActions(), 2);
    EXPECT_EQ(rows->edgesAsked, std::vector<TableRowActionEdge> { TableRowActionEdge::trailing });
    auto* panel = table.revealedActionsView();
    ASSERT_NE(panel, nullptr);
    auto* rowView = table.rowView(2, false);
    EXPECT_EQ(panel->geometry().right(), table.viewport()->width() - 1) << "at the row's end";
    EXPECT_EQ(panel->y(), rowView->y());
    EXPECT_EQ(rowView->geometry().right() + 1, panel->x()) << "the row slid aside";
    auto* deleteButton = button("Delete");
    ASSERT_NE(deleteButton, nullptr);
    ASSERT_NE(button("Share"), nullptr);
    auto picture = table.viewport()->grab().toImage();
    auto at = deleteButton->mapTo(table.viewport(), QPoint(2, 2));
    EXPECT_EQ(picture.pixelColor(at).rgb(), QColor(0xFF, 0x3B, 0x30).rgb()) << "destructive actions are red";
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(table, "revealed")));

    QTest::mouseClick(deleteButton, Qt::LeftButton);
    EXPECT_EQ(rows->handled, (std::vector<std::pair<QString, int>> { { "Delete", 2 } }));
    EXPECT_EQ(table.rowWithRevealedActions(), -1);
    ASSERT_TRUE(support::pumpUntil([&] { return table.revealedActionsView() == nullptr; }, 60s));
    EXPECT_EQ(table.rowView(2, false)->x(), 0) << "the row is back in place";
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet { 0, 4 }));
}

TEST_F(TableViewRowActions, SwipesAndWhatPutsTheButtonsAway)
{
    struct Case {
        const char* name;
        std::function<void(TableViewRowActions&)> act;
        int revealed;
        std::vector<std::pair<QString, int>> handled;
    };
    std::vector<Case> cases {
        { "past half the row's width", [](TableViewRowActions& test) { test.swipe(2, { -80, 0 }); test.swipe(2, { -60, 0 }); }, -1, { { "Delete", 2 } } },
        { "towards the leading edge", [](TableViewRowActions& test) { test.swipe(2, { 80, 0 }); }, -1, {} },
        { "back from the leading edge", [](TableViewRowActions& test) { test.swipe(2, { 30, 0 }); test.swipe(2, { -60, 0 }); }, 2, {} },
        { "a vertical scroll", [](TableViewRowActions& test) { test.swipe(2, { -80, 0 }); test.swipe(2, { 0, -40 }); }, -1, {} },
        { "a click elsewhere",
            [](TableViewRowActions& test) {
                test.swipe(2, { -80, 0 });
                QTest::mouseClick(test.table.viewport(), Qt::LeftButton, {}, test.table.rowView(5, false)->geometry().center());
                EXPECT_TRUE(test.table.selectedRowIndexes().empty()) << "the click only put the buttons away";
            },
            -1, {} },
        { "a batch",
            [](TableViewRowActions& test) {
                test.swipe(2, { -80, 0 });
                test.rows->count = 9;
                test.table.insertRows({ 0 }, tableRowAnimation::slideUp);
            },
            -1, {} },
        { "another row", [](TableViewRowActions& test) { test.swipe(2, { -80, 0 }); test.swipe(4, { -50, 0 }); }, 4, {} },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        rows->handled.clear();
        table.deselectAll(nullptr);
        test.act(*this);
        EXPECT_EQ(table.rowWithRevealedActions(), test.revealed);
        EXPECT_EQ(rows->handled, test.handled);
        if (test.revealed < 0) {
            EXPECT_EQ(table.revealedActionsView(), nullptr);
            for (int row = 0; row < table.numberOfRows(); ++row) {
                if (auto* rowView = table.rowView(row, false)) {
                    EXPECT_EQ(rowView->x(), 0) << "row " << row;
                }
            }
        }
        table.hideRowActions();
        rows->count = 8;
        table.reloadData();
    }
}

}}
}
