#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <QMenuBar>
#include <QTest>

#include <chrono>
#include <optional>

namespace platform::ui {
namespace {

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
        support::pumpUntil([&] { return window->isKeyWindow(); }, 5s);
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
        unsigned modifiers;
        QKeySequence expected;
    };
    const Case cases[] {
        { "d", keyModifier::command, QKeySequence(Qt::CTRL | Qt::Key_D) },
        { "D", keyModifier::command, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D) },
        { "z", keyModifier::command | keyModifier::option, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z) },
        { "k", keyModifier::control, QKeySequence(Qt::META | Qt::Key_K) },
        { "=", keyModifier::command, QKeySequence(Qt::CTRL | Qt::Key_Equal) },
        { "\r", 0, QKeySequence(Qt::Key_Return) },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(MenuItem::keySequence(entry.key, entry.modifiers), entry.expected) << entry.key.toStdString();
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

}
}
