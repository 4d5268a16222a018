// Before any Qt header: Bindle names a variable "signals", a Qt keyword macro.
#include "Bindle/Controls.hpp"

#include "Tavro/UI/Component/Component.TextField.hpp"

#include "Platform/UI/Responder.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

struct CountingField : EditingTextField {
    using EditingTextField::EditingTextField;
    int resets = 0;
    int baseTextChanges = 0;
    bool repaintAsked = false;

protected:
    void resetCursorRects() override { ++resets; }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            repaintAsked = true;
        return EditingTextField::event(event);
    }
};

class EditingTextFieldTest : public support::WidgetTest {
protected:
    EditingTextFieldTest()
    {
        auto* layout = new QVBoxLayout(&window);
        sibling = new platform::ui::TextField;
        field = new CountingField;
        field->setText("Recording 1");
        layout->addWidget(sibling);
        layout->addWidget(field);
        window.show();
        window.activateWindow();
        support::EventLoop::processPending();
        property = isEditingProperty(field);
        property->signal().observeValues([this](bool editing) { changes.push_back(editing); });
        didEndEditing(field).observeValues([this](auto) { ++ended; });
    }

    // Before the window: closing it at the end still ends an editing session.
    std::vector<bool> changes;
    int ended = 0;
    QWidget window;
    platform::ui::TextField* sibling;
    CountingField* field;
    std::shared_ptr<EditingProperty> property;
};

TEST_F(EditingTextFieldTest, AClickBeginsAndReturnEndsOnce)
{
    EXPECT_FALSE(field->isEditing());
    support::writeScreenshot(window, "idle");
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(property->value());
    EXPECT_EQ(changes, std::vector<bool> { true });
    support::writeScreenshot(window, "editing");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(changes, (std::vector<bool> { true, false }));
    EXPECT_EQ(ended, 1);
}

TEST_F(EditingTextFieldTest, TabFromASiblingBeginsAndTabAwayEnds)
{
    sibling->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(sibling, Qt::Key_Tab);
    EXPECT_TRUE(support::pumpUntil([&] { return field->isEditing(); }, 60s));
    EXPECT_EQ(changes, std::vector<bool> { true });
    QTest::keyClick(field, Qt::Key_Backtab);
    EXPECT_TRUE(support::pumpUntil([&] { return !field->isEditing(); }, 60s));
    EXPECT_EQ(ended, 1);
}

TEST_F(EditingTextFieldTest, BecomingReadOnlyWhileEditingEndsIt)
{
    QTest::mouseClick(field, Qt::LeftButton);
    int resets = field->resets;
    field->setEditable(true);
    EXPECT_EQ(field->resets, resets);
    field->setEditable(false);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(ended, 1);
    field->setEditable(true);
    EXPECT_EQ(field->resets, resets + 1);
    // endEditing outside a session does nothing.
    field->endEditing();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(changes, (std::vector<bool> { true, false }));
}

TEST_F(EditingTextFieldTest, EndEditingEndsTheSessionOnce)
{
    QTest::mouseClick(field, Qt::LeftButton);
    field->endEditing();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(changes, (std::vector<bool> { true, false }));
    EXPECT_EQ(ended, 1);
}

TEST_F(EditingTextFieldTest, ATextChangeAsksForARepaint)
{
    int changed = 0;
    QObject::connect(field, &QLineEdit::textEdited, [&] { ++changed; });
    QTest::mouseClick(field, Qt::LeftButton);
    support::EventLoop::processPending();
    field->repaintAsked = false;
    QTest::keyClicks(field, "x");
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(support::pumpUntil([&] { return field->repaintAsked; }, 60s));
}

class LabelTextFieldTest : public support::WidgetTest {
protected:
    LabelTextFieldTest()
    {
        owner = new QWidget(&window);
        label = new LabelTextField(&window);
        window.show();
    }
    QWidget window;
    QPointer<QWidget> owner;
    LabelTextField* label;
};

TEST_F(LabelTextFieldTest, TheLabelFollowsItsOwnersHiddenFlag)
{
    owner->hide();
    label->setProperty("owner", QVariant::fromValue(owner.data()));
    EXPECT_EQ(label->owner(), owner.data());
    EXPECT_TRUE(support::pumpUntil([&] { return label->isHidden(); }, 60s));
    owner->show();
    EXPECT_TRUE(support::pumpUntil([&] { return !label->isHidden(); }, 60s));
    owner->hide();
    EXPECT_TRUE(support::pumpUntil([&] { return label->isHidden(); }, 60s));

    label->setOwner(nullptr);
    owner->show();
    support::EventLoop::processPending();
    EXPECT_TRUE(label->isHidden());
}

TEST_F(LabelTextFieldTest, ADeletedOwnerEndsFollowing)
{
    label->setOwner(owner);
    support::EventLoop::processPending();
    delete owner.data();
    support::EventLoop::processPending();
    EXPECT_EQ(label->owner(), nullptr);
    EXPECT_FALSE(label->isHidden());
}

struct StepTarget : platform::ui::Responder {
    StepTarget()
    {
        Responder::addAction("step:", [this](QObject*) { ++actions; });
    }
    int actions = 0;
};

class StepperTextFieldTest : public support::WidgetTest {
protected:
    StepperTextFieldTest()
    {
        auto* layout = new QVBoxLayout(&window);
        field = new StepperTextField;
        other = new platform::ui::TextField;
        stepper = new platform::ui::Stepper;
        layout->addWidget(field);
        layout->addWidget(other);
        layout->addWidget(stepper);
        stepper->setMaxValue(100);
        stepper->setIncrement(0.5);
        stepper->setDoubleValue(5);
        stepper->setAction("step:");
        stepper->setTarget(&target);
        field->setProperty("stepper", QVariant::fromValue(stepper));
        field->setText("5");
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        support::pumpUntil([&] { return field->hasFocus(); }, std::chrono::seconds(60));
        field->setCursorPosition(1);
    }
    QWidget window;
    StepperTextField* field;
    platform::ui::TextField* other;
    platform::ui::Stepper* stepper;
    StepTarget target;
};

TEST_F(StepperTextFieldTest, ArrowsStepTheStepperAndSendItsAction)
{
    ASSERT_EQ(field->stepper(), stepper);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(stepper->doubleValue(), 5.5);
    EXPECT_EQ(target.actions, 1);
    EXPECT_EQ(field->cursorPosition(), 1);
    EXPECT_EQ(field->text(), "5");
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(stepper->doubleValue(), 4.5);
    EXPECT_EQ(target.actions, 3);
}

TEST_F(StepperTextFieldTest, OtherKeysModifiersAndFieldsPassOn)
{
    for (auto modifier : { Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier })
        QTest::keyClick(field, Qt::Key_Up, modifier);
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_EQ(stepper->doubleValue(), 5);

    other->setFocus();
    EXPECT_TRUE(support::pumpUntil([&] { return other->hasFocus(); }, 60s));
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    EXPECT_FALSE(field->performKeyEquivalent(&up));

    field->setFocus();
    EXPECT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, 60s));
    field->setStepper(nullptr);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(stepper->doubleValue(), 5);
    EXPECT_EQ(target.actions, 0);
}

}}
}
