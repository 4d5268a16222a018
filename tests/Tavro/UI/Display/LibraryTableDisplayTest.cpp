#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.Menu.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.ImportMedia.hpp"
#include "Tavro/UI/View/LibraryFixture.hpp"

#include "Persist/Model/Media.hpp"
#include "Platform/UI/Pasteboard.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/PeerProcess.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Support/XvfbInput.hpp"

#include <QBuffer>
#include <QDrag>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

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

// The library list in a window of its own over the test's media center and store.
class LibraryTableDisplayTest : public tavrotest::LibraryTest {
protected:
    void SetUp() override
    {
        support::startWindowManagerScreen();
        if (IsSkipped())
            return;
        LibraryTest::SetUp();
        tavro::registerStoryboards();
        fill();
        if (HasFatalFailure())
            return;
        controller = platform::ui::Storyboard::named("library")->instantiateControllerAs<LibraryTableViewController>("LibraryTableViewController");
        ASSERT_TRUE(controller);
        controller->view();
        controller->tableView()->setRowAnimationRecorder([this](const TableRowAnimation& animation) { animations.push_back(animation); });
        controller->setModel(makeModel());
        table = controller->tableView();
        window = platform::ui::Window::make(QRect(QPoint(100, 100), windowSize()), platform::ui::styleMask::titled);
        window->setContentViewController(controller);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed() && window->isKeyWindow(); }, 60s));
    }

    void TearDown() override
    {
        if (table)
            table->setRowAnimationRecorder({});
        if (window)
            window->close();
        window.reset();
        controller.reset();
        if (!IsSkipped())
            LibraryTest::TearDown();
    }

    // The library the window opens on: three ready items.
    virtual void fill() { readyItems(3); }
    virtual QSize windowSize() const { return { 360, 320 }; }

    // The model the loaded row's cell holds; none when the row has no view.
    std::shared_ptr<LibraryTableCellViewModel> modelOfRow(int row)
    {
        auto* cell = dynamic_cast<platform::ui::TableCellView*>(table->view(0, row, false));
        if (!cell)
            return nullptr;
        auto value = cell->objectValue();
        auto* model = std::any_cast<std::shared_ptr<LibraryTableCellViewModel>>(&value);
        return model ? *model : nullptr;
    }

    std::string filenameOfRow(int row)
    {
        auto model = modelOfRow(row);
        return model ? model->filename().value_or("") : "";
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
    ASSERT_TRUE(support::pumpUntil([&] { return table->numberOfRows() == 4; }, 60s));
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
    }, 60s);
    if (!midway.isNull()) {
        EXPECT_TRUE(QFile::exists(support::writeScreenshot(midway, "mid-insertion")));
    }
    ASSERT_TRUE(support::pumpUntil([&] { return !table->isAnimatingRows(); }, 60s));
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
    ASSERT_TRUE(support::pumpUntil([&] { return table->numberOfRows() == 2; }, 60s));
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
        ASSERT_TRUE(support::pumpUntil([&] { return menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed(); }, 60s));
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
        }, 60s)) << test.state;
        heights.push_back(menu->height());
        menu->hide();
        ASSERT_TRUE(support::pumpUntil([&] { return !menu->isVisible(); }, 60s));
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
        return support::pumpUntil([&] { return cell->mouseLocation() && cell->mouseLocation()->toPoint() == inCell; }, 60s);
    };
    // Three quarters down the row lies in its lower half.
    ASSERT_TRUE(moveTo(QPoint(cell->width() / 2, cell->height() * 3 / 4)));
    EXPECT_EQ(cell->currentPart(), Part::tool);
    ASSERT_TRUE(cell->toolViewController());
    auto* tool = cell->toolViewController()->view();
    auto* info = cell->infoViewController()->view();
    EXPECT_TRUE(support::pumpUntil([&] { return opacityOf(tool) == 1 && opacityOf(info) == 0; }, 60s));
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
    EXPECT_TRUE(support::pumpUntil([&] { return !cell->mouseLocation(); }, 60s));
    EXPECT_EQ(cell->currentPart(), Part::info);
    EXPECT_TRUE(support::pumpUntil([&] { return opacityOf(info) == 1 && opacityOf(tool) == 0; }, 60s));
}

TEST_F(LibraryTableDisplayTest, AProcessingRowShowsItsProgressAndErroredRowsTheirErrorButtons)
{
    using Error = tavro::MediaCenter::Item::Error;
    center->add(Item::make("broken.gif", Error::make(Error::Kind::missingImage), center));
    center->add(Item::make("unreadable.gif", Error::cannotImport(std::make_exception_ptr(tavro::ImportMediaCommand::Error::cannotReadFile())), center));
    auto movie = root() / "movie.mov";
    write(movie);
    auto provider = tavrotest::DrivenProvider::make(movie);
    center->add(Item::make(std::string("processing.gif"), nullptr, provider, center));
    ASSERT_TRUE(support::pumpUntil([&] { return table->numberOfRows() == 6 && !table->isAnimatingRows(); }, 60s));
    auto names = shownNames();
    names.resize(3);
    EXPECT_EQ(names, (std::vector<std::string> { "processing.gif", "unreadable.gif", "broken.gif" }));
    auto cellOf = [&](int row) { return dynamic_cast<tavro::LibraryTableCellView*>(table->view(0, row, false)); };
    auto* processing = cellOf(0);
    auto* unreadable = cellOf(1);
    auto* broken = cellOf(2);
    ASSERT_TRUE(processing && unreadable && broken);

    // The provider's share is a part of the whole processing; the bar shows the whole.
    provider->reportProgress(0.4);
    auto model = modelOfRow(0);
    auto* progress = processing->infoViewController()->progressIndicator.data();
    ASSERT_TRUE(model && progress);
    EXPECT_TRUE(support::pumpUntil([&] {
        auto fraction = model->progress();
        return progress->isVisible() && fraction && *fraction > 0 && progress->value() == std::lround(*fraction * 100);
    }, 60s)) << progress->value();
    EXPECT_TRUE(processing->errorView->isHidden());
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*processing, "row-processing")));

    // An unreadable import is explained in a window of its own; any other failure is to be reported.
    const struct {
        tavro::LibraryTableCellView* cell;
        const char* state;
        bool report, show;
    } errored[] = { { unreadable, "row-errored-show", false, true }, { broken, "row-errored-report", true, false } };
    for (const auto& row : errored) {
        SCOPED_TRACE(row.state);
        EXPECT_TRUE(row.cell->warningView->isVisible());
        EXPECT_TRUE(row.cell->errorView->isVisible());
        EXPECT_EQ(row.cell->reportErrorButton->isVisible(), row.report);
        EXPECT_EQ(row.cell->showErrorButton->isVisible(), row.show);
        EXPECT_FALSE(row.cell->thumbnailView->isEnabled());
        EXPECT_TRUE(QFile::exists(support::writeScreenshot(*row.cell, row.state)));
    }
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "rows-processing-and-errored")));
}

TEST_F(LibraryTableDisplayTest, AThumbnailDraggedOntoAnotherProgramDropsTheExportAsOneFileURLCopied)
{
    auto item = center->items().front();
    ASSERT_EQ(item->filename(), "3.gif");
    item->setImage(tavrotest::pictureOf(Qt::red));
    auto* cell = dynamic_cast<tavro::LibraryTableCellView*>(table->view(0, 0, false));
    ASSERT_TRUE(cell);
    auto* thumbnail = cell->thumbnailView.data();
    ASSERT_TRUE(support::pumpUntil([&] { return thumbnail->isEnabled(); }, 60s));

    // The other program's window, clear of the library's.
    const QPoint peerCorner(700, 200);
    support::PeerProcess peer(TAVRO_DND_PEER, { "target", QString::number(peerCorner.x()), QString::number(peerCorner.y()) });
    ASSERT_TRUE(peer.await("ready"));
    const QPoint peerCentre = peerCorner + QPoint(40, 40);

    support::XvfbInput input;
    auto start = thumbnail->mapToGlobal(thumbnail->rect().center());
    input.movePointer(static_cast<std::int16_t>(start.x()), static_cast<std::int16_t>(start.y()));
    ASSERT_TRUE(support::pumpUntil([&] { return thumbnail->underMouse(); }, 60s));
    input.buttonPress(1);

    // From the first move past the start distance on, the drag runs an event loop of its
    // own; the rest of the hand's path is driven by a timer, which that loop runs too.
    // Over the other window the hand trembles by a pixel until the drag hears the
    // target accept, and only then lets go.
    QPointer<QDrag> drag;
    Qt::DropActions offered;
    std::vector<Qt::DropAction> answers;
    bool released = false;
    int step = 0;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (!drag) {
            if ((drag = thumbnail->findChild<QDrag*>())) {
                offered = drag->supportedActions();
                QObject::connect(drag, &QDrag::actionChanged, [&](Qt::DropAction action) { answers.push_back(action); });
            }
        }
        constexpr int steps = 20;
        QPoint at;
        if (step < steps) {
            ++step;
            at = start + (peerCentre - start) * step / steps;
        } else if (answers.empty() || answers.back() != Qt::CopyAction) {
            at = peerCentre + QPoint(++step % 2, 0);
        } else {
            input.buttonRelease(1);
            released = true;
            hand.stop();
            return;
        }
        input.movePointer(static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()));
    });
    hand.start(20);
    bool dropped = support::pumpUntil([&] { return released && peer.count("drop end") == 1; }, 30s);
    hand.stop();
    if (!released)
        input.buttonRelease(1);
    ASSERT_TRUE(dropped) << "released: " << released << ", answers: " << answers.size();

    EXPECT_EQ(offered, Qt::DropActions(Qt::CopyAction)) << "copy only";
    EXPECT_EQ(answers.back(), Qt::CopyAction);
    std::vector<QUrl> received;
    for (const auto& line : peer.lines) {
        if (line.startsWith("drop ") && line != "drop end")
            received.push_back(QUrl(line.mid(5)));
    }
    auto expected = QUrl::fromLocalFile(QString::fromStdString((output / "3.gif").string()));
    EXPECT_EQ(received, std::vector<QUrl> { expected });
    EXPECT_EQ(received.front().scheme(), "file");
    // A copy: the item and its export stay.
    EXPECT_EQ(center->items().size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(output / "3.gif"));
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "3.gif", "2.gif", "1.gif" }));
}

// The list filled to its window's bottom: the last row leaves sight when two items
// arrive above it. What a row starts (its menu, a drag of its thumbnail) ends when the
// row goes, and the program keeps answering real input afterwards.
class LibraryRowLifetimeTest : public LibraryTableDisplayTest {
protected:
    void fill() override { readyItems(5); }

    // The last row the viewport shows whole.
    int lastWholeRow() const
    {
        int row = table->row(table->viewport()->mapTo(table, QPoint(table->viewport()->width() / 2, table->viewport()->height() - 1)));
        if (row < 0)
            row = table->numberOfRows() - 1;
        auto* rowView = table->rowView(row, false);
        if (rowView && rowView->geometry().bottom() >= table->viewport()->height())
            --row;
        return row;
    }

    tavro::LibraryTableCellView* cellOf(int row) { return dynamic_cast<tavro::LibraryTableCellView*>(table->view(0, row, false)); }

    // The pointer at `inCell` of the cell, once the cell has heard it there.
    bool hover(support::XvfbInput& input, tavro::LibraryTableCellView* cell, QPoint inCell)
    {
        auto point = cell->mapToGlobal(inCell);
        input.movePointer(static_cast<std::int16_t>(point.x()), static_cast<std::int16_t>(point.y()));
        input.sync();
        return support::pumpUntil([&] { return cell->mouseLocation() && cell->mouseLocation()->toPoint() == inCell; }, 60s);
    }

    // A real click on row 0's name selects it: the program answers input.
    void expectAClickSelectsTheFirstRow(support::XvfbInput& input)
    {
        table->deselectAll(nullptr);
        auto* first = table->rowView(0, false);
        ASSERT_TRUE(first);
        auto point = first->mapToGlobal(QPoint(first->width() - 8, 6));
        input.movePointer(static_cast<std::int16_t>(point.x()), static_cast<std::int16_t>(point.y()));
        input.buttonPress(1);
        input.buttonRelease(1);
        input.sync();
        EXPECT_TRUE(support::pumpUntil([&] { return table->selectedRowIndexes() == platform::ui::TableView::IndexSet { 0 }; }, 60s));
    }
};

TEST_F(LibraryRowLifetimeTest, ARowsMenuClosesWhenItemsArriveAboveItOrItsItemGoesAndInputIsAnsweredAfter)
{
    const struct {
        const char* change;
        bool removesTheItem;
    } cases[] = { { "two items arrive at the top", false }, { "its item is removed", true } };
    support::XvfbInput input;
    int next = 100;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.change);
        table->setRowAnimationDuration(0.25);
        auto row = lastWholeRow();
        auto* cell = cellOf(row);
        ASSERT_TRUE(cell);
        auto model = modelOfRow(row);
        ASSERT_TRUE(model);
        auto item = std::dynamic_pointer_cast<tavro::BoundLibraryTableCellViewModel>(model)->media();
        ASSERT_TRUE(hover(input, cell, QPoint(cell->width() / 2, cell->height() * 3 / 4)));
        ASSERT_TRUE(support::pumpUntil([&] { return cell->toolViewController() && cell->currentPart() == tavro::CellLayout::Part::tool; }, 60s));
        QPointer<tavro::LibraryTableCellView> watched(cell);

        // Inside the menu's own event loop, as soon as the menu shows: the change.
        bool menuSeen = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<LibraryTableCellMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || menuSeen)
                return;
            menuSeen = true;
            support::writeRootScreenshot((std::string("menu-before-") + (test.removesTheItem ? "removal" : "arrival")).c_str());
            if (test.removesTheItem) {
                center->remove(item);
            } else {
                for (int count = 0; count < 2; ++count, ++next)
                    readyItem(std::to_string(next) + ".gif", 50'000 + next);
            }
        });
        poll.start();
        // A real right click on the tool part, away from its buttons.
        auto* tool = cell->toolViewController()->view();
        auto at = tool->mapToGlobal(QPoint(4, tool->height() / 2));
        input.movePointer(static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()));
        input.buttonPress(3);
        input.buttonRelease(3);
        input.sync();
        ASSERT_TRUE(support::pumpUntil([&] { return menuSeen; }, 60s));
        // The menu closes with its row, and its event loop returns.
        EXPECT_TRUE(support::pumpUntil([&] { return !QApplication::activePopupWidget() && !table->isAnimatingRows(); }, 60s));
        poll.stop();
        support::writeRootScreenshot((std::string("menu-after-") + (test.removesTheItem ? "removal" : "arrival")).c_str());
        auto items = center->items();
        EXPECT_EQ(std::find(items.begin(), items.end(), item) != items.end(), !test.removesTheItem);
        expectAClickSelectsTheFirstRow(input);
    }
}

TEST_F(LibraryRowLifetimeTest, AThumbnailDragEndsWhenItsItemIsRemovedAndTheNextKeyIsHandled)
{
    auto item = center->items().front();
    item->setImage(tavrotest::pictureOf(Qt::red));
    auto* cell = cellOf(0);
    ASSERT_TRUE(cell);
    QPointer<tavro::LibraryTableCellImageView> thumbnail(cell->thumbnailView.data());
    ASSERT_TRUE(support::pumpUntil([&] { return thumbnail->isEnabled(); }, 60s));
    table->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return table->hasFocus(); }, 60s));

    support::XvfbInput input;
    auto start = thumbnail->mapToGlobal(thumbnail->rect().center());
    input.movePointer(static_cast<std::int16_t>(start.x()), static_cast<std::int16_t>(start.y()));
    ASSERT_TRUE(support::pumpUntil([&] { return thumbnail->underMouse(); }, 60s));
    input.buttonPress(1);
    // The hand moves on a timer, which the drag's own loop runs too; once the drag runs,
    // the item goes.
    bool removed = false;
    int step = 0;
    std::chrono::steady_clock::time_point removedAt;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto at = start + QPoint(0, 3 * ++step);
        input.movePointer(static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y() % 1000));
        if (!removed && thumbnail && thumbnail->isDragging()) {
            removed = true;
            removedAt = std::chrono::steady_clock::now();
            center->remove(item);
        }
    });
    hand.start(20);
    ASSERT_TRUE(support::pumpUntil([&] { return removed; }, 60s));
    EXPECT_TRUE(support::pumpUntil([&] { return !thumbnail || !thumbnail->isDragging(); }, 60s));
    hand.stop();
    RecordProperty("drag_end_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - removedAt).count()));
    input.buttonRelease(1);
    input.sync();
    ASSERT_TRUE(support::pumpUntil([&] { return center->items().size() == 4 && !table->isAnimatingRows(); }, 60s));
    EXPECT_EQ(table->numberOfRows(), 4);

    // The key goes to the table, which selects its first row.
    table->activateWindow();
    table->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return table->hasFocus(); }, 60s));
    constexpr std::uint8_t down = 116;
    input.press(down);
    input.release(down);
    input.sync();
    EXPECT_TRUE(support::pumpUntil([&] { return table->selectedRow() == 0; }, 60s));
}

// Qt's warnings while a test runs.
std::vector<QString>* warnings = nullptr;
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (warnings && type != QtDebugMsg && type != QtInfoMsg)
        warnings->push_back(message);
}

// The part that holds the copy button fades through an opacity effect; the bubble
// paints inside it, with every frame drawn.
TEST_F(LibraryRowLifetimeTest, TheCopyBubblePaintsInsideItsRow)
{
    tavro::Preferences::ui().disableCopyToPasteboardTip->set(true);
    auto* cell = cellOf(0);
    ASSERT_TRUE(cell);
    support::XvfbInput input;
    ASSERT_TRUE(hover(input, cell, QPoint(cell->width() / 2, cell->height() * 3 / 4)));
    ASSERT_TRUE(support::pumpUntil([&] { return cell->toolViewController() && opacityOf(cell->toolViewController()->view()) == 1; }, 60s));
    auto* copy = cell->toolViewController()->copyButton.data();
    ASSERT_TRUE(support::pumpUntil([&] { return copy->isEnabled(); }, 60s));
    std::vector<QString> seen;
    warnings = &seen;
    auto previous = qInstallMessageHandler(keepWarning);
    auto at = copy->mapToGlobal(copy->rect().center());
    input.movePointer(static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()));
    input.buttonPress(1);
    input.buttonRelease(1);
    input.sync();
    bool bubbled = support::pumpUntil([&] { return !cell->findChildren<QLabel*>("bubble").isEmpty(); }, 60s);
    if (bubbled)
        support::writeScreenshot(*window, "copy-bubble");
    bool ended = support::pumpUntil([&] { return cell->findChildren<QLabel*>("bubble").isEmpty(); }, 60s);
    table->viewport()->repaint();
    qInstallMessageHandler(previous);
    warnings = nullptr;
    EXPECT_TRUE(bubbled);
    EXPECT_TRUE(ended);
    EXPECT_EQ(platform::ui::Pasteboard::general().fileURLs().size(), 1);
    for (const auto& warning : seen)
        ADD_FAILURE() << warning.toStdString();
    // The button is back, drawn in full.
    auto drawn = copy->grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            colours.insert(drawn.pixel(x, y));
    EXPECT_GT(colours.size(), 2u) << "the button shows its glyph";
}

// A rename under way is committed when its row scrolls out of sight, as losing the
// focus would commit it; the row that scrolls in shows its own item's name.
TEST_F(LibraryRowLifetimeTest, ARenameWhoseRowScrollsAwayIsCommitted)
{
    for (int index = 0; index < 6; ++index)
        readyItem("more" + std::to_string(index) + ".gif", 10'000 + index);
    ASSERT_TRUE(support::pumpUntil([&] { return table->numberOfRows() == 11 && !table->isAnimatingRows(); }, 60s));
    table->setRowAnimationDuration(0);
    auto* cell = cellOf(0);
    ASSERT_TRUE(cell);
    auto item = std::dynamic_pointer_cast<tavro::BoundLibraryTableCellViewModel>(modelOfRow(0))->media();
    support::XvfbInput input;
    ASSERT_TRUE(hover(input, cell, QPoint(cell->width() / 2, 8)));
    auto info = cell->infoViewController();
    ASSERT_TRUE(support::pumpUntil([&] { return info->isEditable(); }, 60s));
    info->startEditing(info->editButton);
    ASSERT_TRUE(support::pumpUntil([&] { return info->isEditing(); }, 60s));
    QTest::keyClicks(info->filenameTextField, "scrolled");
    table->scroll(QPoint(0, 8 * tavro::libraryTableRowHeight));
    ASSERT_TRUE(support::pumpUntil([&] { return !table->rowView(0, false); }, 60s));
    EXPECT_EQ(item->filename(), "scrolled.gif");
    EXPECT_TRUE(std::filesystem::exists(output / "scrolled.gif"));
    for (int row = 0; row < table->numberOfRows(); ++row) {
        auto* shown = cellOf(row);
        if (!shown)
            continue;
        EXPECT_EQ(shown->infoViewController()->filenameTextField->text().toStdString(), filenameOfRow(row)) << "row " << row;
    }
}

// A 64 × 64 picture of noise as PNG: noise does not compress, so it stays about 16 KiB.
platform::store::Blob noiseThumbnail()
{
    QImage picture(64, 64, QImage::Format_ARGB32);
    std::mt19937 noise(7);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, static_cast<QRgb>(noise()));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return platform::store::Blob(bytes.begin(), bytes.end());
}

// Ten thousand stored recordings, each with a 16 KiB thumbnail, listed by the center's
// registration as at launch, in a 400 × 600 window. Row r is r hours and a half old,
// and named after its place counted from the oldest ("10000.gif" on top). Every
// stored thumbnail read is counted with the row it belongs to.
class LargeLibraryDisplayTest : public LibraryTableDisplayTest {
protected:
    static constexpr int count = 10'000;

    void fill() override
    {
        auto thumbnail = noiseThumbnail();
        ASSERT_GE(thumbnail.size(), 16u * 1024);
        auto now = std::chrono::system_clock::now();
        stack().performSynchronous([&](platform::store::Transaction& transaction) {
            for (int row = 0; row < count; ++row) {
                auto media = transaction.create<persist::Media>();
                media->setDate(now - std::chrono::hours(row) - 30min);
                media->setExportURL(tavro::mediaFileURL(output / (std::to_string(count - row) + ".gif")));
                media->setImageData(thumbnail);
            }
        });
        setImageLoad([this](const platform::store::ObjectID& id) {
            std::lock_guard guard(m_readsMutex);
            m_reads.push_back(id.row);
        });
        center->registerCenter(vistrel::ScreenRecordingSessionManager::make());
        auto items = center->items();
        ASSERT_EQ(items.size(), static_cast<std::size_t>(count));
        for (std::size_t index = 0; index < items.size(); ++index)
            m_rowOfStoredRow[items[index]->modelID().value().row] = static_cast<int>(index);
    }

    QSize windowSize() const override { return { 400, 600 }; }

    void TearDown() override
    {
        setImageLoad({});
        LibraryTableDisplayTest::TearDown();
    }

    // The table rows whose thumbnails were read since the last call.
    std::vector<int> takeReadRows()
    {
        std::vector<std::int64_t> reads;
        {
            std::lock_guard guard(m_readsMutex);
            reads.swap(m_reads);
        }
        std::vector<int> rows;
        for (auto read : reads)
            rows.push_back(m_rowOfStoredRow.at(read));
        return rows;
    }

    // The rows the table holds views for.
    std::set<int> loadedRows()
    {
        std::set<int> rows;
        for (int row = 0; row < table->numberOfRows(); ++row) {
            if (table->rowView(row, false))
                rows.insert(row);
        }
        return rows;
    }

    // Once every loaded cell shows its thumbnail, painted: the reads they needed are done.
    bool loadedThumbnailsShown()
    {
        for (int row : loadedRows()) {
            auto* cell = dynamic_cast<tavro::LibraryTableCellView*>(table->view(0, row, false));
            if (!cell || !cell->thumbnailView || !cell->thumbnailView->isEnabled())
                return false;
        }
        table->viewport()->repaint();
        return true;
    }

    // Thumbnails read for the rows shown since the last look: only loaded rows, at most
    // 40, and at least one. The center's refresh of missing thumbnails has run by then.
    void expectReadsOnlyForShownRows(const char* phase)
    {
        SCOPED_TRACE(phase);
        ASSERT_TRUE(support::pumpUntil([&] { return loadedThumbnailsShown(); }, 20s));
        center->queue()->sync([] { });
        auto rows = takeReadRows();
        auto loaded = loadedRows();
        EXPECT_LE(rows.size(), 40u);
        EXPECT_FALSE(rows.empty());
        for (int row : rows)
            EXPECT_TRUE(loaded.contains(row)) << "row " << row << " read, not shown";
    }

    // Each loaded row holds its own item and shows that item's age.
    void expectRowsInOrder()
    {
        for (int row : loadedRows()) {
            EXPECT_EQ(filenameOfRow(row), std::to_string(count - row) + ".gif");
            auto* cell = dynamic_cast<tavro::LibraryTableCellView*>(table->view(0, row, false));
            ASSERT_TRUE(cell && cell->infoViewController() && cell->infoViewController()->timestampLabel);
            auto model = modelOfRow(row);
            ASSERT_TRUE(model);
            EXPECT_EQ(cell->infoViewController()->timestampLabel->text().toStdString(), model->timestamp()) << "row " << row;
        }
    }

private:
    std::mutex m_readsMutex;
    std::vector<std::int64_t> m_reads;
    std::unordered_map<std::int64_t, int> m_rowOfStoredRow;
};

TEST_F(LargeLibraryDisplayTest, TheTableReadsOnlyTheThumbnailsOfTheRowsItShows)
{
    ASSERT_EQ(table->numberOfRows(), count);
    expectReadsOnlyForShownRows("first paint");
    expectRowsInOrder();
    // The newest rows' ages, each counted from its own date.
    const std::pair<int, const char*> ages[] = { { 0, "30m ago" }, { 1, "1h ago" }, { 5, "5h ago" } };
    for (auto [row, age] : ages) {
        auto* cell = dynamic_cast<tavro::LibraryTableCellView*>(table->view(0, row, false));
        ASSERT_TRUE(cell) << "row " << row;
        EXPECT_EQ(cell->infoViewController()->timestampLabel->text().toStdString(), age) << "row " << row;
    }
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "ten-thousand-top")));

    table->scroll(QPoint(0, 5000 * tavro::libraryTableRowHeight));
    ASSERT_TRUE(support::pumpUntil([&] { return loadedRows().contains(5000) && !loadedRows().contains(0); }, 60s));
    expectReadsOnlyForShownRows("row 5,000");
    expectRowsInOrder();
    EXPECT_EQ(filenameOfRow(5000), "5000.gif");
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "ten-thousand-middle")));

    table->scroll(QPoint(0, table->intrinsicContentHeight()));
    ASSERT_TRUE(support::pumpUntil([&] { return loadedRows().contains(count - 1); }, 60s));
    expectReadsOnlyForShownRows("the end");
    expectRowsInOrder();
    EXPECT_EQ(filenameOfRow(count - 1), "1.gif");
}

}}
