#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.Menu.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/LibraryFixture.hpp"

#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"

#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::ui::TableRowAnimation;
using tavro::LibraryTableCellMenu;
using tavro::LibraryTableCellViewModel;
using tavro::LibraryTableViewController;

bool near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) <= 2 && std::abs(actual.green() - expected.green()) <= 2
        && std::abs(actual.blue() - expected.blue()) <= 2;
}

// The private X server with its window manager, started before the library's fixture
// makes the application (which then runs on it).
struct Screen final : support::WindowManagerTest {
    void TestBody() override { }
    void start() { SetUp(); }
};

// The library list in a window of its own over the test's media center and store.
class LibraryTableDisplayTest : public tavrotest::LibraryTest {
protected:
    void SetUp() override
    {
        Screen().start();
        if (IsSkipped())
            return;
        LibraryTest::SetUp();
        tavro::registerStoryboards();
        platform::ui::TableView::setRowAnimationRecorder([this](const TableRowAnimation& animation) { animations.push_back(animation); });
        readyItems(3);
        controller = platform::ui::Storyboard::named("library")->instantiateControllerAs<LibraryTableViewController>("LibraryTableViewController");
        ASSERT_TRUE(controller);
        controller->view();
        controller->setModel(makeModel());
        table = controller->tableView();
        window = platform::ui::Window::make(QRect(100, 100, 360, 320), platform::ui::styleMask::titled);
        window->setContentViewController(controller);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed() && window->isKeyWindow(); }, 5s));
    }

    void TearDown() override
    {
        platform::ui::TableView::setRowAnimationRecorder({});
        if (window)
            window->close();
        window.reset();
        controller.reset();
        if (!IsSkipped())
            LibraryTest::TearDown();
    }

    std::string filenameOfRow(int row)
    {
        auto* cell = dynamic_cast<platform::ui::TableCellView*>(table->view(0, row, false));
        if (!cell)
            return {};
        auto value = cell->objectValue();
        auto* model = std::any_cast<std::shared_ptr<LibraryTableCellViewModel>>(&value);
        return model && *model ? (*model)->filename().value_or("") : "";
    }

    std::vector<std::string> shownNames()
    {
        std::vector<std::string> names;
        for (int row = 0; row < table->numberOfRows(); ++row)
            names.push_back(filenameOfRow(row));
        return names;
    }

    // The table as the screen shows it, once a frame drawn after now has been put there.
    QImage onScreen()
    {
        table->viewport()->repaint();
        return table->viewport()->grab().toImage();
    }

    // The bottom line of `row`, across the middle of the row's width.
    QColor separatorOf(const QImage& picture, int row) const
    {
        return picture.pixelColor(picture.width() / 2, (row + 1) * tavro::libraryTableRowHeight - 1 - table->clipOrigin().y());
    }

    std::shared_ptr<LibraryTableViewController> controller;
    tavro::LibraryTableView* table = nullptr;
    std::shared_ptr<platform::ui::Window> window;
    std::vector<TableRowAnimation> animations;
};

TEST_F(LibraryTableDisplayTest, TheItemsStandNewestFirstWithTheirSeparatorsAndTheSelectionDrawn)
{
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "3.gif", "2.gif", "1.gif" }));
    auto grid = table->gridColor();
    auto rest = onScreen();
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "rest")));
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(near(separatorOf(rest, row), grid)) << "row " << row << ": " << separatorOf(rest, row).name().toStdString();

    table->selectRowIndexes({ 1 }, false);
    auto selected = onScreen();
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "selection")));
    auto darker = tavro::LibraryTableView::separatorColor(grid, true);
    EXPECT_TRUE(near(separatorOf(selected, 0), darker)) << "above the selection";
    EXPECT_TRUE(near(separatorOf(selected, 1), darker)) << "the selection's own";
    EXPECT_TRUE(near(separatorOf(selected, 2), grid)) << "below it";
    auto middle = [&](const QImage& picture, int row) {
        return picture.pixelColor(picture.width() - 4, row * tavro::libraryTableRowHeight + 4 - table->clipOrigin().y());
    };
    EXPECT_NE(middle(selected, 1), middle(rest, 1)) << "the selected row is filled";
    EXPECT_EQ(middle(selected, 2), middle(rest, 2)) << "the others are not";
}

TEST_F(LibraryTableDisplayTest, ANewItemSlidesInAtTheTop)
{
    table->setRowAnimationDuration(0.6);
    animations.clear();
    QImage midway;
    readyItem("new.gif", 9000);
    ASSERT_TRUE(support::pumpUntil([&] { return table->numberOfRows() == 4; }, 10s));
    // A frame while the new row is on its way, for people to look at; the slide's end is
    // the verdict.
    support::pumpUntil([&] {
        auto* row = table->rowView(0, false);
        auto started = std::find_if(animations.begin(), animations.end(), [](const auto& animation) {
            return animation.kind == TableRowAnimation::Kind::insertion && animation.phase == TableRowAnimation::Phase::started;
        });
        if (row && started != animations.end() && midway.isNull() && row->y() != started->start.y() && row->y() != started->end.y())
            midway = window->grab().toImage();
        return !table->isAnimatingRows();
    }, 10s);
    if (!midway.isNull()) {
        EXPECT_TRUE(QFile::exists(support::writeScreenshot(midway, "mid-insertion")));
    }
    ASSERT_TRUE(support::pumpUntil([&] { return !table->isAnimatingRows(); }, 10s));
    std::vector<TableRowAnimation> insertions;
    for (const auto& animation : animations) {
        if (animation.kind == TableRowAnimation::Kind::insertion)
            insertions.push_back(animation);
    }
    ASSERT_EQ(insertions.size(), 2u) << "one insertion, started and ended";
    EXPECT_EQ(insertions[0].row, 0);
    EXPECT_EQ(insertions[0].phase, TableRowAnimation::Phase::started);
    EXPECT_EQ(insertions[1].phase, TableRowAnimation::Phase::ended);
    EXPECT_NE(insertions[0].start, insertions[0].end) << "it slides";
    EXPECT_EQ(table->rowView(0, false)->pos(), insertions[0].end);
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "new.gif", "3.gif", "2.gif", "1.gif" }));
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "inserted")));
    EXPECT_TRUE(near(separatorOf(onScreen(), 0), table->gridColor()));
}

TEST_F(LibraryTableDisplayTest, ASwipeRevealsTheDeleteActionThatRemovesTheItem)
{
    // A horizontal wheel over row 1, as the window system delivers a touchpad swipe.
    QPoint point(table->viewport()->width() / 2, tavro::libraryTableRowHeight + tavro::libraryTableRowHeight / 2 - table->clipOrigin().y());
    auto* under = table->viewport()->childAt(point);
    auto* target = under ? under : table->viewport();
    QPointF at(target->mapFrom(table->viewport(), point));
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(-80, 0), QPoint(-160, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(target, &wheel);
    ASSERT_EQ(table->rowWithRevealedActions(), 1);
    auto* panel = table->revealedActionsView();
    ASSERT_TRUE(panel);
    auto buttons = panel->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "Delete");
    auto picture = onScreen();
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "swipe")));
    auto inside = buttons[0]->mapTo(table->viewport(), QPoint(2, 2));
    EXPECT_EQ(picture.pixelColor(inside).rgb(), QColor(0xFF, 0x3B, 0x30).rgb()) << "destructive: red";

    buttons[0]->click();
    ASSERT_TRUE(support::pumpUntil([&] { return table->numberOfRows() == 2; }, 10s));
    EXPECT_EQ(center->items().size(), 2u);
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "3.gif", "1.gif" }));
}

TEST_F(LibraryTableDisplayTest, TheItemMenuInFullAndReducedToSharing)
{
    auto menu = tavro::object<LibraryTableCellMenu>(tavro::Nib(tavro::Nib::Name::libraryTableCellMenu));
    ASSERT_TRUE(menu);
    menu->setModel(controller->model()->content().at(0));
    struct Case {
        LibraryTableCellMenu::Visibility visibility;
        const char* state;
        int visibleItems;
    };
    // Without accounts the sharing section is "Add Account…" alone.
    const Case cases[] = { { LibraryTableCellMenu::Visibility::full, "menu-full", 11 }, { LibraryTableCellMenu::Visibility::share, "menu-share", 2 } };
    std::vector<int> heights;
    for (const auto& test : cases) {
        menu->setVisibility(test.visibility);
        auto origin = table->viewport()->mapToGlobal(QPoint(40, 20));
        menu->popup(origin);
        ASSERT_TRUE(support::pumpUntil([&] { return menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed(); }, 5s));
        int shown = 0;
        for (auto* action : menu->actions())
            shown += action->isVisible();
        EXPECT_EQ(shown, test.visibleItems) << test.state;
        // The screen shows the menu's own pixels where the menu stands.
        auto drawn = menu->grab().toImage();
        QImage screen;
        ASSERT_TRUE(support::pumpUntil([&] {
            screen = support::writeRootScreenshot(test.state);
            auto place = menu->geometry().topLeft() + QPoint(menu->width() / 2, 4);
            return screen.pixelColor(place).rgb() == drawn.pixelColor(QPoint(menu->width() / 2, 4)).rgb();
        }, 5s)) << test.state;
        heights.push_back(menu->height());
        menu->hide();
        ASSERT_TRUE(support::pumpUntil([&] { return !menu->isVisible(); }, 5s));
    }
    EXPECT_GT(heights[0], heights[1]) << "reduced to sharing, the menu is shorter";
}

// What of a part's view shows through its opacity effect.
double opacityOf(QWidget* view)
{
    auto* effect = view ? qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : -1;
}

TEST_F(LibraryTableDisplayTest, ThePointerInAReadyRowsLowerHalfBringsItsToolPartAndLeavingTheRowBringsTheInformationBack)
{
    using Part = tavro::CellLayout::Part;
    auto* cell = dynamic_cast<tavro::LibraryTableCellView*>(table->view(0, 0, false));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->currentPart(), Part::info);
    EXPECT_FALSE(cell->toolViewController());
    support::writeScreenshot(*window, "row-idle");

    support::XvfbInput input;
    auto moveTo = [&](QPoint inCell) {
        auto point = cell->mapToGlobal(inCell);
        input.movePointer(static_cast<std::int16_t>(point.x()), static_cast<std::int16_t>(point.y()));
        input.sync();
        return support::pumpUntil([&] { return cell->mouseLocation() && cell->mouseLocation()->toPoint() == inCell; }, 5s);
    };
    // Three quarters down the row lies in its lower half.
    ASSERT_TRUE(moveTo(QPoint(cell->width() / 2, cell->height() * 3 / 4)));
    EXPECT_EQ(cell->currentPart(), Part::tool);
    ASSERT_TRUE(cell->toolViewController());
    auto* tool = cell->toolViewController()->view();
    auto* info = cell->infoViewController()->view();
    EXPECT_TRUE(support::pumpUntil([&] { return opacityOf(tool) == 1 && opacityOf(info) == 0; }, 5s));
    support::writeScreenshot(*window, "row-hovered");

    auto updates = cell->updateCount();
    ASSERT_TRUE(moveTo(QPoint(cell->width() / 2 + 30, cell->height() * 3 / 4)));
    EXPECT_EQ(cell->updateCount(), updates) << "a move sideways lays nothing out";

    ASSERT_TRUE(moveTo(QPoint(cell->width() / 2 + 30, cell->height() / 2 + 4)));
    EXPECT_EQ(cell->updateCount(), updates + 1);
    EXPECT_EQ(cell->currentPart(), Part::tool);
    support::writeScreenshot(*window, "row-drifting");

    auto outside = window->geometry().topLeft() - QPoint(40, 40);
    input.movePointer(static_cast<std::int16_t>(std::max(0, outside.x())), static_cast<std::int16_t>(std::max(0, outside.y())));
    input.sync();
    EXPECT_TRUE(support::pumpUntil([&] { return !cell->mouseLocation(); }, 5s));
    EXPECT_EQ(cell->currentPart(), Part::info);
    EXPECT_TRUE(support::pumpUntil([&] { return opacityOf(info) == 1 && opacityOf(tool) == 0; }, 5s));
}

}
