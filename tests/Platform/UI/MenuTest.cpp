#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QUndoStack>

#include <chrono>
#include <optional>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

// A window that answers "delete:" and validates it as told.
class ValidatingWindow : public Window {
public:
    ValidatingWindow()
    {
        Responder::addAction("delete:", [this](QObject* sender) {
            ++performed;
            this->sender = sender;
        });
    }
    std::optional<bool> validate(QObject*) override { return answer; }

    std::optional<bool> answer;
    int performed = 0;
    QObject* sender = nullptr;
};

class MenuTest : public support::WidgetTest {
protected:
    MenuTest()
    {
        window = Window::make<ValidatingWindow>(QRect(50, 50, 200, 100), styleMask::titled);
        auto* bar = new QMenuBar(window.get());
        menu = new Menu("Edit", window.get());
        bar->addMenu(menu);
        item = new MenuItem("Delete", "delete:", "d");
        menu->addItem(item);
        window->makeKeyAndOrderFront(nullptr);
        support::pumpUntil([&] { return window->isKeyWindow(); }, 60s);
    }
    ~MenuTest() override { window->close(); }

    std::shared_ptr<ValidatingWindow> window;
    Menu* menu = nullptr;
    MenuItem* item = nullptr;
};

TEST_F(MenuTest, ItemsEnableThemselvesFromTheChain)
{
    ASSERT_TRUE(window->isKeyWindow());
    struct Case {
        const char* what;
        std::optional<bool> answer;
        QString action;
        bool enabled;
    };
    const Case cases[] {
        { "validate false", false, "delete:", false },
        { "validate true", true, "delete:", true },
        { "no answer", std::nullopt, "delete:", true },
        { "no responder", std::nullopt, "selectNothing:", false },
    };
    for (const auto& entry : cases) {
        window->answer = entry.answer;
        item->setAction(entry.action);
        item->setEnabled(!entry.enabled);
        menu->update();
        EXPECT_EQ(item->isEnabled(), entry.enabled) << entry.what;
    }
}

TEST_F(MenuTest, OpeningValidatesAndAnnouncesTracking)
{
    window->answer = false;
    int tracking = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto token = center.addObserver("NSMenuDidBeginTrackingNotification", sharedHandle(menu), nullptr, [&](const foundation::Notification&) { ++tracking; });
    menu->popup(window->mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(tracking, 1);
    menu->hide();
    center.removeObserver(token);
}

TEST_F(MenuTest, AKeyEquivalentFiresOnlyWhenValidAndSendsTheItem)
{
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    window->answer = false;
    QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(window->performed, 0);
    window->answer = std::nullopt;
    QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(window->performed, 1);
    EXPECT_EQ(window->sender, item);
}

TEST_F(MenuTest, KeyEquivalentsMapAppKitModifiers)
{
    struct Case {
        QString key;
        ModifierFlags modifiers;
        QKeySequence expected;
    };
    const Case cases[] {
        { "d", keyModifier::command, QKeySequence(Qt::CTRL | Qt::Key_D) },
        { "D", keyModifier::command, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D) },
        { "z", keyModifier::command | keyModifier::option, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z) },
        { "k", keyModifier::control, QKeySequence(Qt::META | Qt::Key_K) },
        { "=", keyModifier::command, QKeySequence(Qt::CTRL | Qt::Key_Equal) },
        { "\r", 0, QKeySequence(Qt::Key_Return) },
        { "F5", keyModifier::command | keyModifier::shift, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5) },
        { "", keyModifier::command, QKeySequence() },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(MenuItem::keySequence(entry.key, entry.modifiers), entry.expected) << entry.key.toStdString();
}

TEST_F(MenuTest, TheKeyAndItsModifierMaskChangeApart)
{
    MenuItem fresh("Export");
    EXPECT_EQ(fresh.keyEquivalentModifierMask(), keyModifier::command) << "AppKit's mask of a new item";
    EXPECT_TRUE(fresh.shortcut().isEmpty());
    fresh.setKeyEquivalent("e");
    EXPECT_EQ(fresh.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    fresh.setKeyEquivalentModifierMask(keyModifier::option | keyModifier::shift);
    EXPECT_EQ(fresh.keyEquivalent(), "e");
    EXPECT_EQ(fresh.shortcut(), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_E));
    fresh.setKeyEquivalent("r");
    EXPECT_EQ(fresh.keyEquivalentModifierMask(), keyModifier::option | keyModifier::shift);
    EXPECT_EQ(fresh.shortcut(), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_R));
    fresh.setKeyEquivalentModifierMask(0);
    EXPECT_EQ(fresh.shortcut(), QKeySequence(Qt::Key_R));
}

// Counts the presses of keys other than Ctrl that reach the window itself.
class KeyCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Control)
            ++presses;
        return false;
    }
};

TEST_F(MenuTest, AKeyEquivalentShownOnlyIsDrawnButLeavesTheKeyToTheWindow)
{
    KeyCounter counter;
    window->installEventFilter(&counter);
    item->setShowsKeyEquivalentOnly(true);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D)) << "the menu draws it";
    QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(window->performed, 0);
    EXPECT_EQ(counter.presses, 1);
    item->setKeyEquivalent("k");
    QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(window->performed, 0) << "a new key stays shown only";
    EXPECT_EQ(counter.presses, 2);

    item->setShowsKeyEquivalentOnly(false);
    QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(window->performed, 1);
    EXPECT_EQ(counter.presses, 2) << "a live key equivalent takes the key";
    window->removeEventFilter(&counter);
}

TEST_F(MenuTest, StatesShowACheckOrADash)
{
    item->setState(ControlState::on);
    EXPECT_TRUE(item->isChecked());
    item->setState(ControlState::mixed);
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(item->icon().isNull());
    item->setState(ControlState::off);
    EXPECT_TRUE(item->icon().isNull());
    EXPECT_EQ(item->menu(), menu);
}

}}
}

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

std::vector<QString> barTitles(const Window& window)
{
    std::vector<QString> titles;
    if (auto* bar = window.mainMenuBar()) {
        for (auto* action : bar->actions())
            titles.push_back(action->text());
    }
    return titles;
}

MenuItem* addSubmenu(Menu* main, const QString& title)
{
    auto* item = new MenuItem(title);
    item->setSubmenu(new Menu(title, main));
    main->addItem(item);
    return item;
}

class MainMenuBar : public support::WidgetTest {
protected:
    ~MainMenuBar() override
    {
        Application::shared().setMainMenu(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<ValidatingWindow> window = Window::make<ValidatingWindow>(QRect(50, 50, 300, 200), styleMask::titled);
};

TEST_F(MainMenuBar, WindowsThatAskShowTheSubmenusInOrderAndFollowTheMainMenu)
{
    auto* main = new Menu("Main");
    addSubmenu(main, "Tavro 2");
    addSubmenu(main, "File");
    main->addItem(new MenuItem("Loose item"));
    Application::shared().setMainMenu(main);
    EXPECT_EQ(Application::shared().mainMenu(), main);
    EXPECT_EQ(window->mainMenuBar(), nullptr) << "off by default";

    window->setShowsMainMenu(true);
    ASSERT_NE(window->mainMenuBar(), nullptr);
    EXPECT_EQ(window->layout()->menuBar(), window->mainMenuBar()) << "above the content view";
    EXPECT_EQ(barTitles(*window), (std::vector<QString> { "Tavro 2", "File" })) << "items without a submenu stay out";

    auto* help = addSubmenu(main, "Help");
    EXPECT_EQ(barTitles(*window), (std::vector<QString> { "Tavro 2", "File", "Help" }));
    main->removeItem(main->items().at(1));
    EXPECT_EQ(barTitles(*window), (std::vector<QString> { "Tavro 2", "Help" }));
    delete help;
    EXPECT_EQ(barTitles(*window), (std::vector<QString> { "Tavro 2" }));

    auto other = Window::make<ValidatingWindow>(QRect(50, 50, 300, 200), styleMask::titled);
    other->setShowsMainMenu(true);
    auto* replacement = new Menu("Main");
    addSubmenu(replacement, "Edit");
    addSubmenu(replacement, "Window");
    QPointer<Menu> previous = main;
    Application::shared().setMainMenu(replacement);
    for (const auto* shown : { window.get(), other.get() })
        EXPECT_EQ(barTitles(*shown), (std::vector<QString> { "Edit", "Window" }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(previous.isNull()) << "the application owned the menu it was given without a parent";

    window->setShowsMainMenu(false);
    EXPECT_EQ(window->mainMenuBar(), nullptr);
    Application::shared().setMainMenu(nullptr);
    EXPECT_EQ(other->mainMenuBar(), nullptr);
    other->close();
}

TEST_F(MainMenuBar, TheMainMenusKeyEquivalentsWorkInTheWindowsThatShowIt)
{
    auto* main = new Menu("Main");
    auto* edit = addSubmenu(main, "Edit")->submenu();
    edit->addItem(new MenuItem("Delete", "delete:", "d"));
    Application::shared().setMainMenu(main);
    window->setShowsMainMenu(true);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));
    QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(window->performed, 1);
    window->close();
}

}}
}

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

// The main menu's key equivalents in windows that show no menu bar: an edit menu whose
// redo also answers a second key.
class MainMenuKeys : public support::WidgetTest {
protected:
    MainMenuKeys()
    {
        auto* main = new Menu("Main");
        edit = addSubmenu(main, "Edit")->submenu();
        edit->addItem(new MenuItem("Delete", "delete:", "d"));
        edit->addItem(new MenuItem("Undo", "undo:", "z"));
        auto* redo = new MenuItem("Redo", "redo:", "Z");
        redo->setAlternateKeyEquivalents({ "y" });
        edit->addItem(redo);
        Application::shared().setMainMenu(main);
    }
    ~MainMenuKeys() override
    {
        for (const auto& shown : { titled, borderless })
            shown->close();
        Application::shared().setMainMenu(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void makeKey(const std::shared_ptr<ValidatingWindow>& window)
    {
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));
    }

    Menu* edit = nullptr;
    std::shared_ptr<ValidatingWindow> titled = Window::make<ValidatingWindow>(QRect(50, 50, 300, 200), styleMask::titled | styleMask::closable);
    std::shared_ptr<ValidatingWindow> borderless = Window::make<ValidatingWindow>(QRect(400, 50, 300, 200), styleMask::borderless);
};

TEST_F(MainMenuKeys, EveryTitledWindowAnswersThemWithoutABarAndBorderlessOnesNever)
{
    EXPECT_TRUE(titled->answersMainMenuKeyEquivalents());
    EXPECT_EQ(titled->mainMenuBar(), nullptr);
    EXPECT_FALSE(borderless->answersMainMenuKeyEquivalents());

    makeKey(titled);
    QTest::keyClick(titled.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(titled->performed, 1);

    // Items added later, and a menu given later, answer as well.
    auto* copy = new MenuItem("Copy", "delete:", "k");
    edit->addItem(copy);
    QTest::keyClick(titled.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(titled->performed, 2);
    auto later = Window::make<ValidatingWindow>(QRect(50, 300, 300, 200), styleMask::titled);
    makeKey(later);
    QTest::keyClick(later.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(later->performed, 1);
    later->close();

    makeKey(borderless);
    QTest::keyClick(borderless.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(borderless->performed, 0);
    EXPECT_EQ(titled->performed, 2);

    // A titled window made borderless gives them up.
    titled->setStyleMask(styleMask::borderless);
    EXPECT_FALSE(titled->answersMainMenuKeyEquivalents());
    makeKey(titled);
    QTest::keyClick(titled.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(titled->performed, 2);
}

TEST_F(MainMenuKeys, RedoAnswersBothItsKeysAndUndoGoesToTheWindowsStack)
{
    int value = 0;
    struct Set : QUndoCommand {
        Set(int& value) : QUndoCommand("Trim"), value(value) { }
        void redo() override { value = 1; }
        void undo() override { value = 0; }
        int& value;
    };
    titled->undoStack()->push(new Set(value));
    makeKey(titled);
    QTest::keyClick(titled.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(value, 0);
    QTest::keyClick(titled.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(value, 1);
    QTest::keyClick(titled.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(value, 0);
    QTest::keyClick(titled.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(value, 1);
    QTest::keyClick(titled.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(value, 1) << "nothing left to redo: the item is disabled";
}

TEST_F(MainMenuKeys, AFocusedTextFieldKeepsItsOwnUndoAndEditingKeys)
{
    int value = 1;
    struct Set : QUndoCommand {
        Set(int& value) : QUndoCommand("Trim"), value(value) { }
        void redo() override { value = 1; }
        void undo() override { value = 0; }
        int& value;
    };
    titled->undoStack()->push(new Set(value));
    auto* field = new QLineEdit;
    titled->setContentView(field);
    makeKey(titled);
    field->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, 60s));
    QTest::keyClicks(field, "abc");
    ASSERT_EQ(field->text(), "abc");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "") << "the field's typing is undone";
    EXPECT_EQ(value, 1) << "the window's edit stays";
    // A delete item without modifier, as the editor's, leaves Backspace to the field.
    edit->addItem(new MenuItem("Delete Backward", "delete:", "\b"));
    edit->items().back()->setKeyEquivalentModifierMask(0);
    QTest::keyClicks(field, "xy");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "x");
    EXPECT_EQ(titled->performed, 0);
    field->clearFocus();
    QTest::keyClick(titled.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(value, 0) << "without the field's focus the window's edit is undone";
}

}}
}
