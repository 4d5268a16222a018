#include "Platform/UI/TableView.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WindowManagerTest.hpp"
#include "InputAtRest.hpp"
#include "Support/XvfbInput.hpp"

#include <QFile>
#include <QPushButton>
#include <QWindow>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

struct SwipeRows : TableViewDataSource, TableViewDelegate {
    std::vector<TableRowActionEdge> edgesAsked;
    std::optional<int> numberOfRows(TableView&) override { return 8; }
    std::optional<ObjectValue> objectValue(TableView&, const TableColumn*, int row) override { return ObjectValue::make(row); }
    QWidget* viewFor(TableView&, const TableColumn&, int) override { return new TableCellView; }
    std::vector<TableViewRowAction> rowActions(TableView&, int, TableRowActionEdge edge) override
    {
        edgesAsked.push_back(edge);
        if (edge == TableRowActionEdge::leading)
            return {};
        return { { TableViewRowAction::Style::destructive, "Delete", std::nullopt, {} } };
    }
};

// The X server's own horizontal scroll buttons, as a tilt wheel sends them (and as the
// only form a touchpad's sideways swipe takes on X11).
class TableViewRowActionsOnScreen : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        input.emplace();
        ASSERT_TRUE(platform::ui::testing::letInputRest(*input)) << "another client keeps the pointer or the keyboard";
        input->movePointer(10, 10);
        window = Window::make(QRect(100, 100, 300, 200), styleMask::borderless);
        table = new TableView;
        table->addTableColumn({ "name", 200, 20 });
        table->setRowHeight(20);
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->setContentView(table);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed() && window->isKeyWindow(); }, 60s));
    }

    void click(std::uint8_t button)
    {
        input->buttonPress(button);
        input->buttonRelease(button);
    }

    std::optional<support::XvfbInput> input;
    std::shared_ptr<SwipeRows> rows = std::make_shared<SwipeRows>();
    std::shared_ptr<Window> window;
    TableView* table = nullptr;
};

TEST_F(TableViewRowActionsOnScreen, HorizontalScrollButtonsOverARowRevealItsActions)
{
    auto* rowView = table->rowView(2, false);
    ASSERT_NE(rowView, nullptr);
    auto global = rowView->mapToGlobal(rowView->rect().center());
    input->movePointer(static_cast<std::int16_t>(global.x()), static_cast<std::int16_t>(global.y()));
    ASSERT_TRUE(support::pumpUntil([&] { return rowView->underMouse(); }, 60s));

    // Button 6 scrolls towards the leading edge, which offers nothing here.
    click(6);
    ASSERT_TRUE(support::pumpUntil([&] { return !rows->edgesAsked.empty(); }, 60s));
    EXPECT_EQ(rows->edgesAsked.front(), TableRowActionEdge::leading);
    EXPECT_EQ(table->rowWithRevealedActions(), -1);

    click(7);
    click(7);
    ASSERT_TRUE(support::pumpUntil([&] { return table->rowWithRevealedActions() == 2; }, 60s));
    auto* panel = table->revealedActionsView();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->y(), rowView->y());
    EXPECT_EQ(panel->geometry().right(), table->viewport()->width() - 1);
    EXPECT_NE(panel->findChild<QPushButton*>(), nullptr);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "revealed")));

    // A vertical scroll puts them away.
    click(5);
    ASSERT_TRUE(support::pumpUntil([&] { return table->rowWithRevealedActions() == -1; }, 60s));
}

}}
}
