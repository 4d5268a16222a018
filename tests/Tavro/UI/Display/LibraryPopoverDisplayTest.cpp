#include "Tavro/UI/View/Library/View.Library.Controller.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Application.Menu.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/Popover.hpp"
#include "Tavro/UI/StatusBar.Menu.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.Menu.hpp"
#include "Tavro/UI/Component/Component.DropView.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.hpp"
#include "Tavro/UI/View/Library/View.Library.Import.hpp"
#include "Tavro/UI/View/Library/View.Library.Instruction.hpp"
#include "Tavro/UI/View/LibraryFixture.hpp"
#include "Tavro/UI/View/Tooltip/View.Tooltip.Tips.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XProperties.hpp"
#include "Support/XvfbInput.hpp"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using tavro::LibraryViewController;
using tavro::LibraryWindowController;

// The library over the application's media center on the real store, under Xvfb and
// openbox.
class LibraryDisplayFixture : public tavrotest::LibraryTest {
protected:
    void SetUp() override
    {
        support::startWindowManagerScreen();
        if (IsSkipped())
            return;
        LibraryTest::SetUp();
        center = tavro::MediaCenter::defaultInstance();
        tavro::registerStoryboards();
        tavro::Preferences::ui().disableSelectionShortcutTip->set(false);
        // The tip shows once per run, and an earlier test may have shown it in this one.
        tavro::ShortcutTipRun::application()->selectionTipDidShow = false;
        anchor = platform::ui::Window::make(QRect(420, 30, 40, 20), platform::ui::styleMask::borderless);
        anchor->orderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return anchor->windowHandle() && anchor->windowHandle()->isExposed(); }, 60s));
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        if (popover)
            popover->close();
        popover.reset();
        platform::ui::Application::shared().setMainMenu(nullptr);
        if (anchor)
            anchor->close();
        anchor.reset();
        center->remove(center->items());
        support::drainMainQueue(10s);
        LibraryTest::TearDown();
    }

    void show()
    {
        popover->show(anchor->rect(), anchor.get(), platform::ui::RectEdge::minY);
        ASSERT_TRUE(support::pumpUntil([&] { return popover->windowHandle() && popover->windowHandle()->isExposed(); }, 60s));
    }

    std::optional<std::string> role() const { return support::textProperty(static_cast<xcb_window_t>(popover->winId()), "WM_WINDOW_ROLE"); }

    std::shared_ptr<platform::ui::Window> anchor;
    std::shared_ptr<tavro::LibraryPopover> popover;
};

class LibraryPopover : public LibraryDisplayFixture { };

TEST_F(LibraryPopover, TheImportPanelOpensRightAfterTheVeryFirstShow)
{
    popover = tavro::LibraryPopover::make();
    show();
    popover->openImportPanel();
    auto library = popover->libraryViewController();
    ASSERT_TRUE(library->importPanelViewController);
    EXPECT_TRUE(library->importPanelViewController->isOpen());
}

TEST_F(LibraryPopover, OnAPopoverHoldingAnotherControllerNothingOpens)
{
    popover = tavro::LibraryPopover::make();
    auto library = popover->libraryViewController();
    auto other = platform::ui::ViewController::make();
    other->setView(new QWidget);
    popover->setContentViewController(other);
    popover->openImportPanel();
    EXPECT_FALSE(library->importPanelViewController->isOpen());
}

TEST_F(LibraryPopover, EveryShowIdentifiesItsWindowAsTheLibraryAndKeepsTheSameController)
{
    popover = tavro::LibraryPopover::make();
    auto library = popover->libraryViewController();
    show();
    EXPECT_EQ(popover->contentViewController(), library);
    EXPECT_EQ(role(), "library");
    EXPECT_EQ(popover->objectName(), "library");
    popover->openImportPanel();
    ASSERT_TRUE(library->importPanelViewController->isOpen());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        popover->close();
        ASSERT_TRUE(support::pumpUntil([&] { return !popover->isVisible(); }, 60s));
        // A window recreated between shows gets its identity again.
        if (round == 1) {
            popover->setWindowRole(QStringLiteral("other"));
            EXPECT_TRUE(support::pumpUntil([&] { return role() == "other"; }, 60s));
        }
        show();
        EXPECT_EQ(role(), "library");
        EXPECT_EQ(popover->contentViewController(), library);
        EXPECT_EQ(popover->libraryViewController(), library);
        EXPECT_TRUE(library->importPanelViewController->isOpen());
        auto* button = qobject_cast<platform::ui::Button*>(library->importButton.data());
        ASSERT_TRUE(button);
        EXPECT_EQ(button->state(), platform::ui::ControlState::on);
    }
}

// The pointer as a person moves it, over a point of `view` where the server shows it,
// whatever Qt holds of its window's place.
void pointAt(support::XvfbInput& input, QWidget& view, QPoint inView)
{
    auto inWindow = view.mapTo(view.window(), inView);
    auto* connection = input.connection();
    auto* translated = xcb_translate_coordinates_reply(connection,
        xcb_translate_coordinates(connection, static_cast<xcb_window_t>(view.window()->winId()), input.root(),
                                  static_cast<std::int16_t>(inWindow.x()), static_cast<std::int16_t>(inWindow.y())),
        nullptr);
    ASSERT_TRUE(translated);
    input.movePointer(translated->dst_x, translated->dst_y);
    std::free(translated);
    input.sync();
}

TEST_F(LibraryPopover, InsideThePopoverThePointerBringsARowsToolsAndWakesTheImportPanel)
{
    popover = tavro::LibraryPopover::make();
    auto library = popover->libraryViewController();
    readyItem("1.gif", 300);
    readyItem("2.gif", 200);
    show();
    ASSERT_TRUE(support::pumpUntil([&] { return library->tableViewController && !library->tableViewController->view()->isHidden(); }, 60s));
    auto* table = library->tableViewController->tableView();
    tavro::LibraryTableCellView* cell = nullptr;
    ASSERT_TRUE(support::pumpUntil([&] {
        cell = dynamic_cast<tavro::LibraryTableCellView*>(table->view(0, 1, false));
        return cell && cell->isVisible();
    }, 60s));
    support::XvfbInput input;
    // The second row's lower half: its own tools, none of the first row's.
    const QPoint inCell(cell->width() / 2, cell->height() * 3 / 4);
    pointAt(input, *cell, inCell);
    ASSERT_TRUE(support::pumpUntil([&] { return cell->mouseLocation() && cell->mouseLocation()->toPoint() == inCell; }, 60s));
    EXPECT_TRUE(support::pumpUntil([&] { return cell->currentPart() == tavro::CellLayout::Part::tool; }, 60s));
    EXPECT_TRUE(cell->toolViewController());
    auto* first = dynamic_cast<tavro::LibraryTableCellView*>(table->view(0, 0, false));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->currentPart(), tavro::CellLayout::Part::info);
    support::writeScreenshot(*popover, "row-hovered");

    // The drop target takes the pointer, which a click then opens the chooser with.
    popover->openImportPanel();
    auto* drop = library->view()->findChild<tavro::DropView*>();
    ASSERT_TRUE(drop);
    ASSERT_TRUE(support::pumpUntil([&] { return drop->isVisible() && drop->size() == drop->sizeHint(); }, 60s));
    pointAt(input, *drop, drop->rect().center());
    EXPECT_TRUE(support::pumpUntil([&] { return (drop->interaction() & tavro::DropView::mouse) != 0; }, 60s));
    EXPECT_EQ(tavro::DropView::cursor(drop->interaction()), platform::ui::Cursor::pointingHand());
}

TEST_F(LibraryPopover, InsideThePopoverDeleteAndTheRowMenuActOnTheRowsAsInAWindow)
{
    platform::ui::Application::shared().setMainMenu(tavro::loadMainMenu());
    popover = tavro::LibraryPopover::make();
    auto library = popover->libraryViewController();
    (void)readyItems(3);
    show();
    ASSERT_TRUE(support::pumpUntil([&] { return QApplication::activeWindow() == popover.get(); }, 60s));
    auto* table = library->tableViewController->tableView();
    ASSERT_TRUE(support::pumpUntil([&] { return table->numberOfRows() == 3; }, 60s));

    support::XvfbInput input;
    // The row's "…" menu offers its items, and its Delete removes that row's item.
    tavro::LibraryTableCellView* cell = nullptr;
    ASSERT_TRUE(support::pumpUntil([&] {
        cell = dynamic_cast<tavro::LibraryTableCellView*>(table->view(0, 1, false));
        return cell && cell->isVisible();
    }, 60s));
    pointAt(input, *cell, QPoint(cell->width() / 2, cell->height() * 3 / 4));
    ASSERT_TRUE(support::pumpUntil([&] { return cell->toolViewController() && cell->currentPart() == tavro::CellLayout::Part::tool; }, 60s));
    auto tools = cell->toolViewController();
    std::vector<std::pair<QString, bool>> offered;
    bool seen = false;
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        auto* menu = qobject_cast<tavro::LibraryTableCellMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        seen = true;
        for (auto* item : { menu->showInFinderItem.data(), menu->editItem.data(), menu->copyItem.data(), menu->exportGIFItem.data(), menu->deleteItem.data() }) {
            item->validate();
            offered.emplace_back(item->text(), item->isEnabled());
        }
        menu->deleteItem->trigger();
        menu->close();
        poll->deleteLater();
    });
    poll->start();
    QTest::mouseClick(tools->menuButton, Qt::LeftButton);
    ASSERT_TRUE(seen);
    for (auto const& [title, enabled] : offered)
        EXPECT_TRUE(enabled) << title.toStdString();
    EXPECT_TRUE(support::pumpUntil([&] { return center->items().size() == 2; }, 60s));

    // Delete, typed while a selected row has the focus, removes that row's item: the
    // main menu's key equivalent reaches the list through the popover.
    table->selectRowIndexes({ 0 }, false);
    table->setFocus(Qt::OtherFocusReason);
    constexpr std::uint8_t deleteKey = 119;
    input.chord({ deleteKey });
    EXPECT_TRUE(support::pumpUntil([&] { return center->items().size() == 1; }, 60s));
}

TEST_F(LibraryPopover, ScreenshotsOfTheInstructionTheRowsTheTipAndTheMenu)
{
    popover = tavro::LibraryPopover::make();
    auto library = popover->libraryViewController();
    show();
    ASSERT_TRUE(library->instructionViewController);
    EXPECT_FALSE(library->instructionViewController->view()->isHidden());
    support::pumpUntil([] { return false; }, 200ms);
    support::writeScreenshot(*popover, "instruction");

    readyItem("1.gif", 300);
    readyItem("2.gif", 200);
    readyItem("3.gif", 100);
    ASSERT_TRUE(support::pumpUntil([&] { return library->tableViewController && !library->tableViewController->view()->isHidden(); }, 60s));
    EXPECT_TRUE(library->instructionViewController->view()->isHidden());
    support::pumpUntil([] { return false; }, 500ms);
    support::writeScreenshot(*popover, "three-rows");

    // The selection tip below the select-area button.
    library->setModel(tavro::BoundLibraryViewModel::make(center, [](const std::shared_ptr<tavro::Command>&) { }));
    library->selectAreaButton->click();
    auto presented = library->presentedViewControllers();
    ASSERT_EQ(presented.size(), 1u);
    auto tip = std::dynamic_pointer_cast<tavro::SelectionShortcutTooltipViewController>(presented.front());
    ASSERT_TRUE(tip && tip->popover());
    ASSERT_TRUE(support::pumpUntil([&] { return tip->popover()->windowHandle() && tip->popover()->windowHandle()->isExposed(); }, 60s));
    auto* button = library->selectAreaButton.data();
    EXPECT_GE(tip->popover()->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());
    support::pumpUntil([] { return false; }, 300ms);
    support::writeScreenshot(*popover, *tip->popover(), "selection-tip");
    tip->close(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return !popover->isShown(); }, 60s));

    // The list menu, open below the menu button.
    show();
    QImage shot;
    QPoint menuAt;
    QTimer watcher;
    watcher.setInterval(20);
    int exposedTicks = 0;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto& menu = *library->listMenu;
        if (!menu.isVisible() || !menu.windowHandle() || !menu.windowHandle()->isExposed())
            return;
        if (++exposedTicks < 10)
            return;
        menuAt = menu.geometry().topLeft();
        shot = support::writeRootScreenshot("list-menu");
        menu.close();
    });
    watcher.start();
    library->menuButton->click();
    watcher.stop();
    EXPECT_FALSE(shot.isNull());
    auto* menuButton = library->menuButton.data();
    auto corner = menuButton->mapToGlobal(QPoint(menuButton->width(), menuButton->height()));
    EXPECT_NEAR(menuAt.x(), corner.x(), 1);
    EXPECT_NEAR(menuAt.y(), corner.y(), 1);
}

// ---- the library window ----

class LibraryWindow : public LibraryDisplayFixture {
protected:
    void SetUp() override
    {
        LibraryDisplayFixture::SetUp();
        if (!IsSkipped())
            platform::ui::Window::removeFrame("LibraryWindow");
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            for (const auto& window : platform::ui::Application::shared().windows()) {
                if (std::dynamic_pointer_cast<LibraryWindowController>(window->windowController()))
                    window->close();
            }
        }
        LibraryDisplayFixture::TearDown();
    }

    std::shared_ptr<LibraryWindowController> open()
    {
        auto controller = tavro::construct<LibraryWindowController>();
        controller->showWindow(nullptr);
        auto window = controller->window();
        EXPECT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
        return controller;
    }

    static bool has(const std::vector<std::string>& states, const char* name) { return std::find(states.begin(), states.end(), name) != states.end(); }
};

TEST_F(LibraryWindow, TheWindowFloatsAboveOthersOnEveryDesktop)
{
    auto controller = open();
    auto window = controller->window();
    EXPECT_TRUE(std::dynamic_pointer_cast<tavro::LibraryWindow>(window));
    EXPECT_TRUE(std::dynamic_pointer_cast<LibraryViewController>(window->contentViewController()));
    EXPECT_EQ(window->frameAutosaveName(), "LibraryWindow");
    EXPECT_EQ(window->level(), platform::ui::WindowLevel::floating);
    EXPECT_EQ(window->collectionBehavior(), 257u);
    auto id = static_cast<xcb_window_t>(window->winId());
    // Sticky where the window manager knows that state; on every desktop anyway.
    const bool sticky = support::windowManagerSupports("_NET_WM_STATE_STICKY");
    EXPECT_TRUE(support::pumpUntil([&] {
        auto states = support::netWmStates(id);
        return has(states, "_NET_WM_STATE_ABOVE") && (!sticky || has(states, "_NET_WM_STATE_STICKY"));
    }, 60s)) << "sticky known: " << sticky;
    EXPECT_TRUE(support::pumpUntil([&] { return support::netWmDesktop(id) == 0xFFFFFFFFu; }, 60s));
    EXPECT_EQ(support::netWmDesktop(id), 0xFFFFFFFFu);
    EXPECT_FALSE(has(support::netWmStates(id), "_NET_WM_STATE_SKIP_TASKBAR"));
    support::pumpUntil([] { return false; }, 300ms);
    support::writeScreenshot(*window, "library-window");
}

TEST_F(LibraryWindow, ASecondRequestWhileOpenGivesTheSameController)
{
    auto controller = open();
    EXPECT_EQ(tavro::construct<LibraryWindowController>(), controller);
}

TEST_F(LibraryWindow, AWindowMovedAndClosedOpensWhereItWasLeft)
{
    auto controller = open();
    auto window = controller->window();
    QRect target(QPoint(200, 150), window->frame().size());
    window->setFrame(target, true, false);
    ASSERT_TRUE(support::pumpUntil([&] { return (window->frame().topLeft() - target.topLeft()).manhattanLength() <= 2; }, 60s))
        << "at " << window->frame().x() << ", " << window->frame().y();
    window->close();
    QPointer<platform::ui::Window> gone(window.get());
    window.reset();
    controller.reset();
    ASSERT_TRUE(support::pumpUntil([&] { return gone.isNull(); }, 60s));

    auto reopened = open();
    auto frame = reopened->window()->frame();
    EXPECT_NEAR(frame.x(), 200, 2);
    EXPECT_NEAR(frame.y(), 150, 2);
}

TEST_F(LibraryWindow, ReopenedAtItsSavedFrameTheRowUnderThePointerIsTheOneHovered)
{
    readyItem("1.gif", 300);
    readyItem("2.gif", 200);
    auto controller = open();
    auto window = controller->window();
    window->setFrame(QRect(QPoint(260, 180), window->frame().size()), true, false);
    ASSERT_TRUE(support::pumpUntil([&] { return (window->frame().topLeft() - QPoint(260, 180)).manhattanLength() <= 2; }, 60s));
    window->close();
    QPointer<platform::ui::Window> gone(window.get());
    window.reset();
    controller.reset();
    ASSERT_TRUE(support::pumpUntil([&] { return gone.isNull(); }, 60s));

    auto reopened = open();
    auto library = std::dynamic_pointer_cast<LibraryViewController>(reopened->window()->contentViewController());
    ASSERT_TRUE(library && library->tableViewController);
    auto* table = library->tableViewController->tableView();
    tavro::LibraryTableCellView* cell = nullptr;
    ASSERT_TRUE(support::pumpUntil([&] {
        cell = dynamic_cast<tavro::LibraryTableCellView*>(table->view(0, 1, false));
        return cell && cell->isVisible();
    }, 60s));
    support::XvfbInput input;
    const QPoint inCell(cell->width() / 2, cell->height() * 3 / 4);
    pointAt(input, *cell, inCell);
    EXPECT_TRUE(support::pumpUntil([&] { return cell->mouseLocation() && cell->mouseLocation()->toPoint() == inCell; }, 60s))
        << "hovered at " << (cell->mouseLocation() ? cell->mouseLocation()->y() : -1) << " instead of " << inCell.y();
}

}}
