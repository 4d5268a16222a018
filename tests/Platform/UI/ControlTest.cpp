// Before any Qt header: the reactive headers name variables "signals", a Qt keyword macro.
#include "Platform/Reactive/ControlEvents.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Control.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/TextField.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

struct Recorder : Responder {
    explicit Recorder(Log* log)
    {
        Responder::addAction("choose:", [log](QObject*) { log->push_back("choose:"); });
    }
};

class ComboControl : public QComboBox, public Control {
public:
    ComboControl() : Control(this)
    {
        addItems({ "one", "two", "three" });
        sendsActionOnUserChange(*this, this);
    }
};

class RefusingCombo : public ComboControl {
public:
    int handled = 0;

protected:
    bool handleSendAction(const QString&, Responder*) override
    {
        ++handled;
        return false;
    }
};

class ControlTest : public support::WidgetTest {
protected:
    void watch(const QObject& control)
    {
        platform::reactive::didSendAction(control).observeValues([this](auto) { log.push_back("didSendAction"); });
    }
    Log log;
    Recorder recorder { &log };
};

TEST_F(ControlTest, OnlyAChoiceTheUserMadeSendsTheAction)
{
    ComboControl combo;
    combo.setAction("choose:");
    combo.setTarget(&recorder);
    watch(combo);
    combo.setCurrentIndex(2);
    EXPECT_TRUE(log.empty());
    combo.setCurrentIndex(0);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(log, (Log { "choose:", "didSendAction" }));
}

TEST_F(ControlTest, DidSendActionFollowsEverySendWhateverItReturned)
{
    RefusingCombo combo;
    combo.setAction("choose:");
    watch(combo);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.handled, 1);
    EXPECT_EQ(log, Log { "didSendAction" });
    EXPECT_FALSE(combo.sendAction("choose:", &recorder));
    EXPECT_EQ(log, (Log { "didSendAction", "didSendAction" }));
}

class TextFieldTest : public support::WidgetTest {
protected:
    TextFieldTest()
    {
        window = Window::make(QRect(50, 50, 200, 80), styleMask::titled);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        field = new TextField;
        other = new TextField;
        layout->addWidget(field);
        layout->addWidget(other);
        window->setContentView(content);
        field->setAction("choose:");
        field->setTarget(&recorder);
        window->makeKeyAndOrderFront(nullptr);
        support::pumpUntil([&] { return window->isKeyWindow(); }, 60s);
        field->setFocus();
        support::pumpUntil([&] { return field->hasFocus(); }, 60s);
        auto& center = foundation::NotificationCenter::defaultCenter();
        for (auto name : { "NSControlTextDidBeginEditingNotification", "NSControlTextDidEndEditingNotification" }) {
            tokens.push_back(center.addObserver(name, sharedHandle(field), nullptr, [this](const foundation::Notification& notification) {
                log.push_back(notification.name + " '" + field->text().toStdString() + "'");
            }));
        }
    }
    ~TextFieldTest() override
    {
        for (auto& token : tokens)
            foundation::NotificationCenter::defaultCenter().removeObserver(token);
        window->close();
    }

    Log log;
    Recorder recorder { &log };
    std::shared_ptr<Window> window;
    TextField* field = nullptr;
    TextField* other = nullptr;
    std::vector<foundation::NotificationCenter::Token> tokens;
};

TEST_F(TextFieldTest, ASessionBeginsBeforeTheFirstChangeAndEndsWithTab)
{
    ASSERT_TRUE(field->hasFocus());
    field->setText("x");
    EXPECT_TRUE(log.empty());
    QTest::keyClicks(field, "ab");
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(log, (Log { "NSControlTextDidBeginEditingNotification 'x'", "NSControlTextDidEndEditingNotification 'xab'", "choose:" }));
}

TEST_F(TextFieldTest, ReturnSendsTheActionOnce)
{
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(log, Log { "choose:" });
    log.clear();
    QTest::keyClicks(field, "a");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(log, (Log { "NSControlTextDidBeginEditingNotification ''", "NSControlTextDidEndEditingNotification 'a'", "choose:" }));
}

TEST_F(TextFieldTest, FocusLossEndsAnEditedSessionOnceAndAnUneditedOneSilently)
{
    ASSERT_TRUE(field->hasFocus());
    // Focus coming and going without a change is no session.
    other->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return other->hasFocus(); }, 60s));
    field->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, 60s));
    EXPECT_TRUE(log.empty());

    QTest::keyClicks(field, "ab");
    EXPECT_TRUE(field->isEditing());
    other->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return other->hasFocus(); }, 60s));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(log, (Log { "NSControlTextDidBeginEditingNotification ''", "NSControlTextDidEndEditingNotification 'ab'", "choose:" }));
    log.clear();
    field->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, 60s));
    other->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return other->hasFocus(); }, 60s));
    EXPECT_TRUE(log.empty()) << "an ended session ends once";
}

TEST_F(TextFieldTest, TheBeepHookReplacesTheBeepUntilItIsCleared)
{
    int beeps = 0;
    Application::shared().setBeepHook([&] { ++beeps; });
    Application::shared().beep();
    Application::shared().beep();
    EXPECT_EQ(beeps, 2);
    Application::shared().setBeepHook(nullptr);
    Application::shared().beep();
    EXPECT_EQ(beeps, 2) << "the cleared hook is not called again";
}

TEST_F(TextFieldTest, ValuesReadAndWriteTheText)
{
    field->setDoubleValue(2.5);
    EXPECT_EQ(field->stringValue(), "2.5");
    field->setObjectValue(QString("name"));
    EXPECT_EQ(std::any_cast<QString>(field->objectValue()), "name");
    field->setEditable(false);
    field->setSelectable(false);
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(log.empty());
}

TEST(StackViewTest, HiddenViewsTakeNoSpaceAndOrderIsKept)
{
    support::WidgetApplication::application();
    StackView stack;
    stack.setSpacing(10);
    stack.setEdgeInsets(platform::graphics::EdgeInsets::all(0));
    std::vector<QWidget*> views;
    for (int index = 0; index < 3; ++index) {
        auto* view = new QWidget;
        view->setFixedSize(50, 20);
        views.push_back(view);
        stack.addArrangedSubview(view);
    }
    views[1]->hide();
    stack.resize(110, 20);
    stack.show();
    support::pumpUntil([&] { return views[2]->geometry().x() == 60; }, 60s);
    EXPECT_EQ(views[0]->geometry(), QRect(0, 0, 50, 20));
    EXPECT_EQ(views[2]->geometry(), QRect(60, 0, 50, 20));
    EXPECT_EQ(stack.sizeHint().width(), 110);
    EXPECT_EQ(stack.subviews(), views);
    EXPECT_EQ(stack.arrangedSubviews(), views);
    stack.removeArrangedSubview(views[0]);
    EXPECT_EQ(stack.arrangedSubviews(), (std::vector<QWidget*> { views[1], views[2] }));
    EXPECT_EQ(stack.subviews(), (std::vector<QWidget*> { views[1], views[2], views[0] }));
}

TEST(StackViewTest, FillEquallyGivesEveryViewTheSameShare)
{
    support::WidgetApplication::application();
    StackView stack;
    stack.setOrientation(StackOrientation::vertical);
    stack.setSpacing(0);
    stack.setEdgeInsets(platform::graphics::EdgeInsets::all(0));
    stack.setDistribution(StackDistribution::fillEqually);
    stack.setAlignment(StackAlignment::fill);
    auto* small = new QWidget;
    small->setMinimumHeight(10);
    auto* large = new QWidget;
    large->setMinimumHeight(40);
    stack.addArrangedSubview(small);
    stack.addArrangedSubview(large);
    stack.resize(100, 200);
    stack.show();
    support::pumpUntil([&] { return small->height() == 100; }, 60s);
    EXPECT_EQ(small->geometry(), QRect(0, 0, 100, 100));
    EXPECT_EQ(large->geometry(), QRect(0, 100, 100, 100));
}

}}
}
