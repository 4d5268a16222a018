#include "Tavro/UI/View/Library/Table/View.Library.Table.hpp"

#include "Platform/UI/Appearance.hpp"

#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::ui::SystemColor;
using tavro::LibraryTableRowView;
using tavro::LibraryTableView;

constexpr int rowHeight = 20;
constexpr int topInset = 10;

struct Rows : platform::ui::TableViewDataSource, platform::ui::TableViewDelegate {
    int count = 6;
    std::optional<int> numberOfRows(platform::ui::TableView&) override { return count; }
    std::optional<platform::ui::ObjectValue> objectValue(platform::ui::TableView&, const platform::ui::TableColumn*, int row) override
    {
        return platform::ui::ObjectValue::make(row);
    }
    QWidget* viewFor(platform::ui::TableView&, const platform::ui::TableColumn&, int) override { return new platform::ui::TableCellView; }
    platform::ui::TableRowView* rowViewFor(platform::ui::TableView&, int) override { return new LibraryTableRowView; }
};

class GridCountingTable : public LibraryTableView {
public:
    int gridDrawn = 0;

protected:
    void drawGrid(QPainter& painter, const QRect& clipRect) override
    {
        ++gridDrawn;
        LibraryTableView::drawGrid(painter, clipRect);
    }
};

bool near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) <= 2 && std::abs(actual.green() - expected.green()) <= 2 && std::abs(actual.blue() - expected.blue()) <= 2;
}

QColor over(QColor top, QColor bottom)
{
    auto a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a), top.blueF() * a + bottom.blueF() * (1 - a));
}

class LibraryTableViewTest : public support::WidgetTest {
public:
    LibraryTableViewTest()
    {
        table.addTableColumn({ "item", 200, 20 });
        table.setRowHeight(rowHeight);
        table.setAllowsMultipleSelection(true);
        table.setDataSource(rows);
        table.setDelegate(rows);
        table.setContentInsets(topInset, 0, 0, 0);
        table.resize(240, topInset + 10 * rowHeight + 2 * table.frameWidth());
        table.show();
        table.scroll(QPoint(0, -topInset));
    }

    QImage picture() { return table.viewport()->grab().toImage(); }
    // The y of row `row`'s bottom line in the viewport; −1 is the strip above row 0.
    int lineY(int row) const { return topInset + (row + 1) * rowHeight - 1; }
    QColor dark() const { return LibraryTableView::separatorColor(table.gridColor(), true); }

    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    GridCountingTable table;
};

TEST_F(LibraryTableViewTest, SeparatorsDarkenBesideTheSelection)
{
    ASSERT_EQ(table.clipOrigin(), QPoint(0, -topInset));
    auto grid = table.gridColor();
    EXPECT_NE(dark().rgb(), grid.rgb());
    EXPECT_TRUE(near(dark(), QColor::fromRgbF(grid.redF() * 0.925f, grid.greenF() * 0.925f, grid.blueF() * 0.925f)));
    struct Case {
        std::set<int> selected;
        // Rows whose bottom line is dark; −1 is the strip above row 0.
        std::set<int> darkLines;
    };
    for (const auto& [selected, darkLines] : { Case { {}, {} }, Case { { 3 }, { 2, 3 } }, Case { { 0 }, { -1, 0 } }, Case { { 1, 4 }, { 0, 1, 3, 4 } } }) {
        SCOPED_TRACE(testing::PrintToString(selected));
        table.selectRowIndexes(selected, false);
        auto image = picture();
        for (int row = -1; row < rows->count; ++row) {
            SCOPED_TRACE(row);
            auto color = image.pixelColor(100, lineY(row));
            EXPECT_TRUE(near(color, darkLines.contains(row) ? dark() : grid)) << color.name().toStdString();
        }
    }
}

// The row view's own drawing, seen through the table that holds it.
using LibraryTableRowViewTest = LibraryTableViewTest;

TEST_F(LibraryTableRowViewTest, ASelectedRowIsFilledLightlyAboveItsSeparator)
{
    auto background = picture().pixelColor(100, lineY(2) - 5);
    table.selectRowIndexes({ 2 }, false);
    auto image = picture();
    auto fill = systemColor(SystemColor::text, platform::ui::effectiveAppearance(&table));
    fill.setAlphaF(0.075f);
    auto expected = over(fill, background);
    for (int y = lineY(1) + 1; y < lineY(2); ++y) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(near(image.pixelColor(100, y), expected)) << image.pixelColor(100, y).name().toStdString();
    }
    EXPECT_TRUE(near(image.pixelColor(100, lineY(2)), dark()));
    EXPECT_TRUE(near(image.pixelColor(100, lineY(3) - 5), background));
    EXPECT_EQ(table.rowView(2, false)->interiorBackgroundStyle(), platform::ui::BackgroundStyle::normal);
    EXPECT_EQ(qobject_cast<platform::ui::TableCellView*>(table.view(0, 2, false))->backgroundStyle(), platform::ui::BackgroundStyle::normal);
}

TEST_F(LibraryTableViewTest, TheStripFollowsEverySelectionChange)
{
    auto strip = [&] { return table.backgroundView()->grab().toImage().pixelColor(50, 0); };
    ASSERT_NE(table.backgroundView(), nullptr);
    EXPECT_EQ(table.backgroundView()->geometry(), QRect(0, topInset - 1, table.viewport()->width(), 1));
    EXPECT_TRUE(near(strip(), table.gridColor()));
    table.selectRowIndexes({ 0 }, false);
    EXPECT_TRUE(near(strip(), dark()));
    table.deselectRow(0);
    EXPECT_TRUE(near(strip(), table.gridColor()));
    table.selectRowIndexes({ 0 }, false);
    table.deselectAll(nullptr);
    EXPECT_TRUE(near(strip(), table.gridColor()));
    table.resize(300, table.height());
    EXPECT_EQ(table.backgroundView()->width(), table.viewport()->width()) << "the strip spans the table as it grows";
}

TEST_F(LibraryTableViewTest, TheGridIsDrawnOnlyBelowRowsThatLeaveRoom)
{
    for (auto [count, drawn] : { std::pair { 2, true }, std::pair { 10, false }, std::pair { 30, false } }) {
        SCOPED_TRACE(count);
        rows->count = count;
        table.reloadData();
        table.gridDrawn = 0;
        auto image = picture();
        EXPECT_EQ(table.gridDrawn > 0, drawn);
        if (drawn) {
            EXPECT_TRUE(near(image.pixelColor(100, lineY(count)), table.gridColor()));
        }
    }
}

}}
