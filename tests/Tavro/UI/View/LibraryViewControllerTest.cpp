#include "Tavro/UI/View/Library/View.Library.Controller.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Application.Menu.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.ScreenRecordingSession.hpp"
#include "Tavro/Tavro/Tavro.Cast.hpp"
#include "Tavro/UI/Popover.hpp"
#include "Tavro/UI/StatusBar.Menu.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.hpp"
#include "Tavro/UI/View/Library/View.Library.Import.hpp"
#include "Tavro/UI/View/Library/View.Library.Instruction.hpp"
#include "Tavro/UI/View/LibraryFixture.hpp"
#include "Tavro/UI/View/Tooltip/View.Tooltip.Tips.hpp"

#include "Bindle/Observe.hpp"
#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using tavro::BoundLibraryViewModel;
using Library = tavro::LibraryViewController;
using Model = tavro::LibraryViewModel;
using Mode = vistrel::ScreenSelection::Mode;
using State = Model::State;

// The library over the application's media center (the one the library's own models
// read) on the real store, with the log collected.
class LibraryFixture : public tavrotest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        center = tavro::MediaCenter::defaultInstance();
        tavro::registerStoryboards();
    }

    void TearDown() override
    {
        if (center)
            center->remove(center->items());
        support::drainMainQueue(10s);
        LibraryTest::TearDown();
    }

    // The start commands a model handed over, in order.
    BoundLibraryViewModel::CommandRunner countingRunner()
    {
        return [this](const std::shared_ptr<tavro::Command>& command) {
            auto start = std::dynamic_pointer_cast<tavro::StartScreenRecordingSessionCommand>(command);
            ASSERT_TRUE(start) << "a command other than the start command";
            started.push_back(start->mode());
            events.push_back("start");
        };
    }

    // The lines of presses, without their level and time.
    std::vector<std::string> presses() const
    {
        std::vector<std::string> found;
        for (const auto& message : messages()) {
            if (auto at = message.find("Pressed "); at != std::string::npos)
                found.push_back(message.substr(at));
        }
        return found;
    }

    std::vector<std::optional<Mode>> started;
    std::vector<std::string> events;
};

// ---- the view model ----

class LibraryViewModel : public LibraryFixture { };

TEST_F(LibraryViewModel, TheStateIsTheInstructionExactlyWhileTheLibraryIsEmpty)
{
    auto model = BoundLibraryViewModel::make();
    std::vector<State> seen;
    auto subscription = bindle::start(model->reactiveState()->producer(), std::nullopt, [&](const State& state) { seen.push_back(state); });
    EXPECT_EQ(model->state(), State::instruction);
    ASSERT_EQ(seen, std::vector<State> { State::instruction });
    auto item = readyItem("1.gif", 100);
    ASSERT_TRUE(support::pumpUntil([&] { return seen.size() == 2; }, 60s));
    EXPECT_EQ(seen.back(), State::table);
    EXPECT_EQ(model->state(), State::table);
    // Writing changes nothing that is read.
    model->setState(State::instruction);
    EXPECT_EQ(model->state(), State::table);
    center->remove(center->items());
    ASSERT_TRUE(support::pumpUntil([&] { return seen.size() == 3; }, 60s));
    EXPECT_EQ(seen.back(), State::instruction);
    subscription->dispose();
}

TEST_F(LibraryViewModel, TheBaseHoldsItsOwnStateNeedsNoTipAndStartsNothing)
{
    auto value = std::make_shared<State>(State::table);
    auto state = sturdel::Mutable<State>::make([value] { return *value; }, [value](const State& next) { *value = next; });
    auto model = Model::make(state);
    EXPECT_EQ(model->state(), State::table);
    model->setState(State::instruction);
    EXPECT_EQ(model->state(), State::instruction);
    EXPECT_FALSE(model->needsSelectionShortcutTooltip());
    model->makeSelection(Mode::area);
    EXPECT_EQ(Model::state(true), State::instruction);
    EXPECT_EQ(Model::state(false), State::table);
}

TEST_F(LibraryViewModel, TheTipIsNeededOncePerRunAndNeverWhenTurnedOff)
{
    struct Case {
        bool didShow;
        bool disabled;
        bool needed;
    };
    for (auto [didShow, disabled, needed] : { Case { false, false, true }, Case { true, false, false }, Case { false, true, false }, Case { true, true, false } }) {
        SCOPED_TRACE(testing::Message() << "shown " << didShow << ", turned off " << disabled);
        auto run = tavro::ShortcutTipRun::make();
        run->selectionTipDidShow = didShow;
        tavro::Preferences::ui().disableSelectionShortcutTip->set(disabled);
        EXPECT_EQ(BoundLibraryViewModel::make(nullptr, nullptr, run)->needsSelectionShortcutTooltip(), needed);
    }
}

TEST_F(LibraryViewModel, ASelectionRunsTheStartCommandOnTheMainQueuesNextTurn)
{
    // The real command, stopped at its output check, which counts its runs.
    int runs = 0;
    auto recording = std::make_shared<tavro::RecordingEnvironment>(*tavro::RecordingEnvironment::standard());
    recording->canOutput = [&](bool) {
        ++runs;
        return false;
    };
    auto model = BoundLibraryViewModel::make(nullptr, nullptr, nullptr, recording);
    model->makeSelection(Mode::window);
    EXPECT_EQ(runs, 0) << "the command ran inside the call";
    EXPECT_TRUE(support::pumpUntil([&] { return runs == 1; }, 60s));
    support::drainMainQueue(10s);
    EXPECT_EQ(runs, 1);
}

// ---- the controller ----

class LibraryViewController : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        tavro::Preferences::ui().disableSelectionShortcutTip->set(false);
        // The tip shows once per run, and an earlier test may have shown it in this one.
        tavro::ShortcutTipRun::application()->selectionTipDidShow = false;
    }

    void TearDown() override
    {
        if (popover)
            popover->close();
        popover.reset();
        anchor.reset();
        LibraryFixture::TearDown();
    }

    // The library in its popover, shown below an anchor window, with a model that
    // counts the start commands.
    std::shared_ptr<Library> showLibrary()
    {
        anchor = platform::ui::Window::make(QRect(300, 20, 40, 20), platform::ui::styleMask::borderless);
        anchor->orderFront(nullptr);
        popover = tavro::LibraryPopover::make();
        popover->setBehavior(platform::ui::PopoverBehavior::applicationDefined);
        auto library = popover->libraryViewController();
        library->setModel(BoundLibraryViewModel::make(center, countingRunner()));
        popover->show(anchor->rect(), anchor.get(), platform::ui::RectEdge::minY);
        EXPECT_TRUE(popover->isShown());
        return library;
    }

    static QWidget* instructionOf(Library& library)
    {
        return library.instructionViewController ? library.instructionViewController->view() : nullptr;
    }
    static QWidget* tableOf(Library& library) { return library.tableViewController ? library.tableViewController->view() : nullptr; }

    std::shared_ptr<platform::ui::Window> anchor;
    std::shared_ptr<tavro::LibraryPopover> popover;
};

TEST_F(LibraryViewController, TheInstructionShowsWhileTheLibraryIsEmptyAndTheTableOtherwise)
{
    auto library = showLibrary();
    auto* instruction = instructionOf(*library);
    auto* table = tableOf(*library);
    ASSERT_TRUE(instruction);
    ASSERT_TRUE(table);
    EXPECT_FALSE(instruction->isHidden());
    EXPECT_TRUE(table->isHidden());
    auto& view = *tavro::Cast(*library).view();
    EXPECT_EQ(view.instructionView(), instruction);
    EXPECT_EQ(view.scrollView(), table);
    EXPECT_EQ(instruction->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(table->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    auto firstInstruction = library->instructionViewController;

    // The first item arrives from another thread.
    write(output / "1.gif", "GIF89a");
    auto item = Item::make(storeMedia(100, output / "1.gif"), center);
    std::thread adder([&] { center->add(item); });
    adder.join();
    ASSERT_TRUE(support::pumpUntil([&] { return !table->isHidden(); }, 60s));
    EXPECT_TRUE(instruction->isHidden());

    center->remove(center->items());
    ASSERT_TRUE(support::pumpUntil([&] { return !instruction->isHidden(); }, 60s));
    EXPECT_TRUE(table->isHidden());
    EXPECT_EQ(library->instructionViewController, firstInstruction);
    EXPECT_EQ(tableOf(*library), table);
}

TEST_F(LibraryViewController, ALibraryWithItemsWhenFirstShownNeverBuildsTheInstruction)
{
    readyItems(2);
    auto storyboard = platform::ui::Storyboard::named("library");
    auto library = storyboard->instantiateControllerAs<Library>("LibraryViewController");
    library->view();
    EXPECT_FALSE(library->instructionViewController);
    ASSERT_TRUE(tableOf(*library));
    EXPECT_FALSE(tableOf(*library)->isHidden());
    EXPECT_EQ(tavro::Cast(*library).view()->instructionView(), nullptr);
    // Emptied later, it builds the instruction then.
    center->remove(center->items());
    ASSERT_TRUE(support::pumpUntil([&] { return library->instructionViewController != nullptr; }, 60s));
    EXPECT_FALSE(instructionOf(*library)->isHidden());
    EXPECT_TRUE(tableOf(*library)->isHidden());
}

TEST_F(LibraryViewController, WithoutAModelBothContentsHideAndNothingStarts)
{
    auto library = showLibrary();
    ASSERT_TRUE(instructionOf(*library));
    library->setModel(nullptr);
    library->selectAreaButton->click();
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(presses().empty());
    popover->close();
    popover->show(anchor->rect(), anchor.get(), platform::ui::RectEdge::minY);
    EXPECT_TRUE(instructionOf(*library)->isHidden());
    EXPECT_TRUE(tableOf(*library)->isHidden());
}

TEST_F(LibraryViewController, TheImportButtonIsOnExactlyWhileThePanelIsOpen)
{
    auto library = showLibrary();
    auto* button = qobject_cast<platform::ui::Button*>(library->importButton.data());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->state(), platform::ui::ControlState::off);
    ASSERT_TRUE(library->importPanelViewController);
    library->importPanelViewController->open();
    EXPECT_TRUE(library->importPanelViewController->isOpen());
    // The button follows at the next update: the next appearance.
    popover->close();
    popover->show(anchor->rect(), anchor.get(), platform::ui::RectEdge::minY);
    EXPECT_EQ(button->state(), platform::ui::ControlState::on);
    library->importPanelViewController->close();
    popover->close();
    popover->show(anchor->rect(), anchor.get(), platform::ui::RectEdge::minY);
    EXPECT_EQ(button->state(), platform::ui::ControlState::off);
    // A click on it toggles the panel.
    button->click();
    EXPECT_TRUE(library->importPanelViewController->isOpen());
    button->click();
    EXPECT_FALSE(library->importPanelViewController->isOpen());
}

TEST_F(LibraryViewController, TheFirstSelectionShowsTheTipAndStartsOnlyOnceItCloses)
{
    auto library = showLibrary();
    auto closes = platform::foundation::NotificationCenter::defaultCenter().addObserver("NSPopoverDidCloseNotification",
        platform::ui::sharedHandle(popover.get()), nullptr, [this](const platform::foundation::Notification&) { events.push_back("library closed"); });
    library->selectAreaButton->click();
    EXPECT_TRUE(started.empty());
    auto presented = library->presentedViewControllers();
    ASSERT_EQ(presented.size(), 1u);
    auto tip = std::dynamic_pointer_cast<tavro::SelectionShortcutTooltipViewController>(presented.front());
    ASSERT_TRUE(tip);
    auto tipPopover = tip->popover();
    ASSERT_TRUE(tipPopover);
    EXPECT_TRUE(tipPopover->isShown());
    EXPECT_EQ(tipPopover->edge(), platform::ui::RectEdge::minY);
    EXPECT_EQ(tipPopover->behavior(), platform::ui::PopoverBehavior::transient);
    auto* button = library->selectAreaButton.data();
    EXPECT_GE(tipPopover->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());
    EXPECT_TRUE(popover->isShown());

    tip->close(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return !started.empty(); }, 60s));
    EXPECT_EQ(events, (std::vector<std::string> { "library closed", "start" }));
    EXPECT_EQ(started, (std::vector<std::optional<Mode>> { Mode::area }));
    EXPECT_FALSE(popover->isShown());

    // Later presses in the run start at once.
    popover->show(anchor->rect(), anchor.get(), platform::ui::RectEdge::minY);
    library->selectWindowButton->click();
    EXPECT_EQ(started, (std::vector<std::optional<Mode>> { Mode::area, Mode::window }));
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(presses(), (std::vector<std::string> { "Pressed select area button in library view.", "Pressed select window button in library view." }));
    platform::foundation::NotificationCenter::defaultCenter().removeObserver(closes);
}

TEST_F(LibraryViewController, TurnedOffTheTipNeverShows)
{
    tavro::Preferences::ui().disableSelectionShortcutTip->set(true);
    auto library = showLibrary();
    library->selectWindowButton->click();
    EXPECT_TRUE(library->presentedViewControllers().empty());
    EXPECT_EQ(started, (std::vector<std::optional<Mode>> { Mode::window }));
    EXPECT_FALSE(popover->isShown());
}

TEST_F(LibraryViewController, ASenderThatIsNeitherSelectionButtonStartsAndLogsNothing)
{
    auto library = showLibrary();
    for (QObject* sender : { static_cast<QObject*>(library->importButton.data()), static_cast<QObject*>(library->menuButton.data()),
             static_cast<QObject*>(nullptr), static_cast<QObject*>(library->view()) }) {
        library->makeSelection(sender);
    }
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(library->presentedViewControllers().empty());
    EXPECT_TRUE(presses().empty());
    EXPECT_TRUE(popover->isShown());
}

TEST_F(LibraryViewController, ClosingTheLibraryTakesTheFocusFromItsWidgets)
{
    auto library = showLibrary();
    auto* field = new QLineEdit(library->view());
    field->show();
    field->setFocus();
    auto* window = library->view()->window();
    EXPECT_TRUE(support::pumpUntil([&] { return window->focusWidget() == field; }, 60s));
    popover->close();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_NE(window->focusWidget(), field);
}

TEST_F(LibraryViewController, TheMenuButtonPopsTheSimplifiedMenuAtItsBottomRightCorner)
{
    auto library = showLibrary();
    ASSERT_TRUE(library->listMenu);
    EXPECT_TRUE(library->listMenu->isSimplified());
    auto* button = library->menuButton.data();
    ASSERT_TRUE(button);
    QPoint shownAt;
    std::vector<QString> visible;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto& menu = *library->listMenu;
        if (!menu.isVisible())
            return;
        shownAt = menu.geometry().topLeft();
        for (auto* action : menu.actions()) {
            if (action->isVisible() && !action->isSeparator())
                visible.push_back(action->text());
        }
        menu.close();
    });
    watcher.start();
    button->click();
    watcher.stop();
    auto corner = button->mapToGlobal(QPoint(button->width(), button->height()));
    EXPECT_NEAR(shownAt.x(), corner.x(), 1);
    EXPECT_NEAR(shownAt.y(), corner.y(), 1);
    EXPECT_EQ(visible, (std::vector<QString> { "Check for Updates…", "Preferences…", "Quit Tavro 2" }));
    EXPECT_EQ(presses(), std::vector<std::string> { "Pressed menu button in library view." });
}

TEST_F(LibraryViewController, TheLibraryIsRecognisedByItsClass)
{
    auto library = tavro::construct<Library>();
    EXPECT_TRUE(tavro::isLibraryViewController(library.get()));
    EXPECT_FALSE(tavro::isLibraryViewController(library->importPanelViewController.get()));
    EXPECT_TRUE(library->importPanelView);
    EXPECT_TRUE(library->announcementPanelView);
    EXPECT_TRUE(library->announcementPanelViewController);
    // The header holds the side bar, then the announcement host, then the import host.
    auto& view = *tavro::Cast(*library).view();
    auto* header = view.headerContainerView();
    ASSERT_TRUE(header && header->layout());
    ASSERT_GE(header->layout()->count(), 3);
    EXPECT_EQ(header->layout()->itemAt(0)->widget(), view.headerView());
    EXPECT_EQ(header->layout()->itemAt(1)->widget(), library->announcementPanelView.data());
    EXPECT_EQ(header->layout()->itemAt(2)->widget(), library->importPanelView.data());
    for (auto* button : { library->selectAreaButton.data(), library->selectWindowButton.data(), library->importButton.data(), library->menuButton.data() })
        EXPECT_TRUE(button && view.headerView()->isAncestorOf(button));
}

// ---- the instruction ----

// Changed in the preferences while the library shows, the shortcuts are named anew.
TEST_F(LibraryViewController, TheInstructionNamesTheShortcutsAsThePreferencesHoldThemNow)
{
    using harkline::KeyboardHotkey;
    auto instruction = tavro::construct<tavro::LibraryInstructionViewController>();
    auto* line = instruction->view()->findChild<QLabel*>("libraryInstructionShortcuts");
    ASSERT_TRUE(line);
    const KeyboardHotkey area(96 | (2048 | 4096) << 16); // option-control-F5
    const KeyboardHotkey window(22 | (256 | 512) << 16); // command-shift-6
    auto& hotkeys = tavro::Preferences::hotkey();
    hotkeys.toggleAreaSelection->set(area);
    hotkeys.toggleWindowSelection->set(window);
    const auto expected = QStringLiteral("Record an area with %1, or a window with %2.")
                              .arg(QString::fromStdString(area.description()), QString::fromStdString(window.description()));
    EXPECT_TRUE(support::pumpUntil([&] { return line->text() == expected; }, 60s)) << line->text().toStdString();
    hotkeys.toggleAreaSelection->set(std::nullopt);
    hotkeys.toggleWindowSelection->set(std::nullopt);
}

TEST(LibraryInstruction, TheSceneTellsWhereRecordingsAppearHowToStartOneAndAboutImport)
{
    support::WidgetApplication::application();
    tavro::registerStoryboards();
    auto instruction = tavro::construct<tavro::LibraryInstructionViewController>();
    QStringList texts;
    for (auto* label : instruction->view()->findChildren<QLabel*>())
        texts << label->text();
    auto all = texts.join('\n');
    EXPECT_TRUE(all.contains("recordings appear here")) << all.toStdString();
    EXPECT_TRUE(all.contains("Record an area with")) << all.toStdString();
    EXPECT_TRUE(all.contains("or a window with")) << all.toStdString();
    EXPECT_TRUE(all.contains("import panel")) << all.toStdString();
    // A second construction is another controller: the library keeps its own.
    EXPECT_NE(tavro::construct<tavro::LibraryInstructionViewController>(), instruction);
}

// ---- the status menu and the popover helpers ----

class StatusBarMenu : public LibraryFixture { };

std::vector<QString> visibleTitles(QMenu& menu)
{
    std::vector<QString> titles;
    for (auto* action : menu.actions()) {
        if (action->isVisible() && !action->isSeparator())
            titles.push_back(action->text());
    }
    return titles;
}

TEST_F(StatusBarMenu, InFullTheMenuShowsItsFiveItemsWithPreferencesAndQuit)
{
    auto menu = tavro::object<tavro::StatusBarMenu>(tavro::Nib(tavro::Nib::Name::statusBarMenu));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->isSimplified());
    struct Outlet {
        QPointer<platform::ui::MenuItem> item;
        const char* action;
    };
    for (auto [item, action] : { Outlet { menu->areaSelectionMenuItem, "toggleAreaSelection:" }, Outlet { menu->windowSelectionMenuItem, "toggleWindowSelection:" },
             Outlet { menu->importMediaMenuItem, "importMedia:" }, Outlet { menu->updateMenuItem, "checkForUpdates:" },
             Outlet { menu->folderMenuItem, "openOutputDirectory:" } }) {
        ASSERT_TRUE(item) << action;
        EXPECT_EQ(item->action(), action);
    }
    EXPECT_TRUE(qobject_cast<tavro::ToggleAreaSelectionShortcutMenuItem*>(menu->areaSelectionMenuItem.data()));
    EXPECT_TRUE(qobject_cast<tavro::ToggleWindowSelectionShortcutMenuItem*>(menu->windowSelectionMenuItem.data()));
    // Hidden in the nib, an item shows as soon as the rule says so.
    menu->folderMenuItem->setVisible(false);
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(support::pumpUntil([&] { return menu->isVisible(); }, 60s));
    EXPECT_EQ(visibleTitles(*menu),
        (std::vector<QString> { "Record Area", "Record Window", "Import…", "Open Output Folder", "Check for Updates…", "Preferences…", "Quit Tavro 2" }));
    std::vector<QString> actions;
    for (auto* item : menu->items())
        if (!item->isSeparator())
            actions.push_back(item->action());
    EXPECT_EQ(actions, (std::vector<QString> { "toggleAreaSelection:", "toggleWindowSelection:", "importMedia:", "openOutputDirectory:", "checkForUpdates:", "showPreferences:", "terminate:" }));
    menu->close();

    // Simplified, and back: the flag is read at each opening.
    menu->setSimplified(true);
    menu->menuWillOpen();
    EXPECT_EQ(visibleTitles(*menu), (std::vector<QString> { "Check for Updates…", "Preferences…", "Quit Tavro 2" }));
    menu->setSimplified(false);
    menu->menuWillOpen();
    EXPECT_EQ(visibleTitles(*menu).size(), 7u);
}

TEST_F(StatusBarMenu, AnOutletLeftUnconnectedIsSkipped)
{
    auto menu = tavro::object<tavro::StatusBarMenu>(tavro::Nib(tavro::Nib::Name::statusBarMenu));
    auto* area = menu->areaSelectionMenuItem.data();
    menu->areaSelectionMenuItem = nullptr;
    area->setVisible(true);
    menu->setSimplified(true);
    menu->menuWillOpen();
    EXPECT_TRUE(area->isVisible());
    EXPECT_FALSE(menu->windowSelectionMenuItem->isVisible());
}

TEST_F(StatusBarMenu, APopoverWithoutContentHasNoWindow)
{
    auto popover = platform::ui::Popover::make();
    EXPECT_EQ(tavro::popoverWindow(*popover), nullptr);
    auto library = tavro::LibraryPopover::make();
    EXPECT_EQ(tavro::popoverWindow(*library), library.get());
}

TEST_F(StatusBarMenu, TheWillShowSignalFollowsItsOwnPopoverAndEndsWithIt)
{
    auto anchor = platform::ui::Window::make(QRect(300, 20, 40, 20), platform::ui::styleMask::borderless);
    anchor->orderFront(nullptr);
    auto popover = platform::ui::Popover::make();
    auto other = platform::ui::Popover::make();
    auto content = platform::ui::ViewController::make();
    content->setView(new QLabel("content"));
    popover->setContentViewController(content);
    int sent = 0;
    bool completed = false;
    auto subscription = tavro::willShowSignal(popover).observe(platform::reactive::Handlers<platform::reactive::Unit, platform::reactive::NoError> {
        .value = [&](const platform::reactive::Unit&) { ++sent; }, .completed = [&] { completed = true; } });
    other->show(anchor->rect(), anchor.get(), platform::ui::RectEdge::minY);
    other->close();
    EXPECT_EQ(sent, 0);
    for (int round = 1; round <= 2; ++round) {
        popover->show(anchor->rect(), anchor.get(), platform::ui::RectEdge::minY);
        EXPECT_EQ(sent, round);
        popover->close();
    }
    QPointer<QObject> gone(popover.get());
    popover.reset();
    ASSERT_TRUE(support::pumpUntil([&] { return gone.isNull(); }, 60s));
    EXPECT_TRUE(completed);
    EXPECT_EQ(sent, 2);
}

}}
