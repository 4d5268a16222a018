#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"

#include "Bindle/Controls.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Support/DoubleClick.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Tavro/UI/Component/Component.Stepper.hpp"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct Layout {
    double minimum = 0;
    double maximum = 300;
    double increment = 1;
    int tickMarks = 0;
    bool infinite = false;
};

// A window holding another field (to take the focus away), the label and the control
// with its three views, woken as a scene is. Beeps and actions are counted.
struct Scene {
    ~Scene()
    {
        platform::ui::Application::shared().setBeepHook(nullptr);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void build(Layout layout = {})
    {
        auto* column = new QVBoxLayout(&window);
        other = new platform::ui::TextField(&window);
        caption = new SettingLabel(&window);
        setting = new NumericSetting(&window);
        column->addWidget(other);
        column->addWidget(caption);
        column->addWidget(setting);
        auto* row = new QVBoxLayout(setting);
        field = new StepperTextField(setting);
        stepper = layout.infinite ? new InfiniteStepper(setting) : new platform::ui::Stepper(setting);
        slider = layout.infinite ? Slider::make<InfiniteSlider>(setting) : Slider::make(setting);
        row->addWidget(field);
        row->addWidget(stepper);
        row->addWidget(slider);
        stepper->setMinValue(layout.minimum);
        stepper->setMaxValue(layout.maximum);
        stepper->setIncrement(layout.increment);
        stepper->setValueWraps(false);
        slider->setNumberOfTickMarks(layout.tickMarks);
        setting->labelOutlet.connect(caption);
        setting->setAction("settingChanged:");
        platform::ui::awakeObjects(&window);
        bindle::didSendAction(*setting).observeValues([this](const bindle::Unit&) { sent.push_back(setting->value()); });
        platform::ui::Application::shared().setBeepHook([this] { ++beeps; });
        window.show();
        QApplication::setActiveWindow(&window);
    }

    void focusField()
    {
        field->setFocus();
        ASSERT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, std::chrono::seconds(60)));
        field->selectAll();
    }

    void endEditing()
    {
        other->setFocus();
        ASSERT_TRUE(support::pumpUntil([&] { return other->hasFocus(); }, std::chrono::seconds(60)));
    }

    // Replaces the field's whole text in one user edit (as an input method commits it),
    // then takes the focus away.
    void enter(const QString& text)
    {
        focusField();
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(field, &commit);
        }
        endEditing();
    }

    // Before the window: closing it may still end an editing session.
    std::vector<std::optional<double>> sent;
    int beeps = 0;
    QWidget window;
    platform::ui::TextField* other = nullptr;
    SettingLabel* caption = nullptr;
    NumericSetting* setting = nullptr;
    StepperTextField* field = nullptr;
    platform::ui::Stepper* stepper = nullptr;
    Slider* slider = nullptr;
};

class NumericSettingTest : public support::WidgetTest, public Scene { };

TEST_F(NumericSettingTest, AFreshControlShowsZeroEverywhere)
{
    build();
    EXPECT_EQ(field->text(), "0");
    EXPECT_EQ(field->placeholderString(), "");
    EXPECT_EQ(stepper->doubleValue(), 0);
    EXPECT_EQ(slider->doubleValue(), 0);
    EXPECT_EQ(field->stepper(), stepper);
    EXPECT_EQ(slider->minValue(), 0);
    EXPECT_EQ(slider->maxValue(), 300);
}

TEST_F(NumericSettingTest, TypingWritesEachNewNumberAndFocusOutReformats)
{
    build();
    auto bound = sturdel::MutableDefaulting<double>::make(std::nullopt, 17.5);
    auto binding = setting->bind(bound, 1, 1, std::nullopt);
    EXPECT_EQ(field->text(), "17.5");
    EXPECT_EQ(field->placeholderString(), "17.5");

    focusField();
    QTest::keyClicks(field, "2");
    EXPECT_EQ(bound->get(), 2);
    EXPECT_EQ(stepper->doubleValue(), 2);
    QTest::keyClicks(field, "5");
    EXPECT_EQ(bound->get(), 25);
    QTest::keyClicks(field, ".0");
    EXPECT_EQ(sent, (std::vector<std::optional<double>> { 2, 25 })) << "25.0 is no new number";
    EXPECT_EQ(field->text(), "25.0");
    endEditing();
    EXPECT_EQ(field->text(), "25");
    EXPECT_EQ(beeps, 0);

    enter("abc");
    EXPECT_EQ(field->text(), "25");
    EXPECT_EQ(bound->get(), 25);
    EXPECT_EQ(beeps, 1);

    enter("");
    EXPECT_EQ(bound->get(), 17.5) << "an emptied field takes the default";
    EXPECT_EQ(field->text(), "17.5");
    EXPECT_EQ(beeps, 1);

    enter("30");
    ASSERT_EQ(bound->get(), 30);
    support::doubleClick(caption);
    EXPECT_EQ(bound->get(), 17.5);
    EXPECT_EQ(setting->value(), 17.5);
    EXPECT_EQ(field->text(), "17.5");
}

TEST_F(NumericSettingTest, AnEmptiedFieldWithoutDefaultBeeps)
{
    build();
    setting->setValue(4);
    enter("");
    EXPECT_EQ(setting->value(), 4);
    EXPECT_EQ(field->text(), "4");
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(sent.empty());
}

TEST_F(NumericSettingTest, MovingBackAfterAnOutsideChangeStillSends)
{
    build();
    enter("5");
    ASSERT_EQ(sent.size(), 1u);
    setting->setValue(1);
    enter("5");
    EXPECT_EQ(sent, (std::vector<std::optional<double>> { 5, 5 }));
    EXPECT_EQ(setting->value(), 5);
}

struct ValidationCase {
    const char* typed;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> accepted; // none: rejected with a beep
    const char* shown;
};

TEST_F(NumericSettingTest, TypedTextIsValidatedNeverClamped)
{
    const ValidationCase cases[] = {
        { "∞", 0, std::nullopt, std::nullopt, "3" },
        { "inf", 0, std::nullopt, std::nullopt, "3" },
        { "∞", 0, infinity, infinity, "∞" },
        { "inf", 0, infinity, infinity, "∞" },
        { "infinity", 0, infinity, infinity, "∞" },
        { "-1", 0, std::nullopt, std::nullopt, "3" },
        { "300", 0, 256, std::nullopt, "3" },
        { "256", 0, 256, 256, "256" },
        { " 5", 0, std::nullopt, std::nullopt, "3" },
        { "5 ", 0, std::nullopt, std::nullopt, "3" },
        { "0x1p4", 0, std::nullopt, 16, "16" },
        { "1e2", 0, std::nullopt, 100, "100" },
        { "nan", 0, std::nullopt, std::nullopt, "3" },
        { "-7.25", std::nullopt, std::nullopt, -7.25, "-7.2" },
    };
    build({ .minimum = 0, .maximum = 300, .increment = 1, .tickMarks = 0, .infinite = true });
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.typed);
        setting->setValidator(entry.minimum ? std::optional(NumericSetting::Validator(*entry.minimum, entry.maximum)) : std::nullopt);
        setting->setValue(3);
        sent.clear();
        beeps = 0;
        enter(QString::fromUtf8(entry.typed));
        EXPECT_EQ(field->text(), entry.shown);
        if (entry.accepted) {
            EXPECT_EQ(setting->value(), entry.accepted);
            EXPECT_EQ(sent.size(), 1u);
            EXPECT_EQ(beeps, 0);
        } else {
            EXPECT_EQ(setting->value(), 3);
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(beeps, 1);
        }
    }
    setting->setValue(infinity);
    EXPECT_EQ(field->text(), "∞");
    EXPECT_EQ(stepper->doubleValue(), infinity);
    EXPECT_EQ(slider->doubleValue(), infinity);
}

struct LocaleCase {
    QLocale::Language language;
    QLocale::Territory territory;
    std::optional<int> precision;
    const char* typed;
    double value;
    const char* shown;
};

TEST_F(NumericSettingTest, TextIsReadAndShownInTheUsersLocale)
{
    const LocaleCase cases[] = {
        { QLocale::German, QLocale::Germany, 1, "17,5", 17.5, "17,5" },
        { QLocale::German, QLocale::Germany, 1, "17.5", 17.5, "17,5" },
        { QLocale::German, QLocale::Germany, 1, "1.500", 1.5, "1,5" },
        { QLocale::English, QLocale::UnitedStates, 1, "1,500", 1500, "1,500" },
        { QLocale::English, QLocale::UnitedStates, 0, "3.6", 3.6, "4" },
        { QLocale::English, QLocale::UnitedStates, 0, "2.5", 2.5, "2" },
        { QLocale::English, QLocale::UnitedStates, 2, "0.25", 0.25, "0.25" },
        { QLocale::English, QLocale::UnitedStates, 1, "17.55", 17.55, "17.6" },
        { QLocale::English, QLocale::UnitedStates, std::nullopt, "17.5", 17.5, "17.5" },
        { QLocale::English, QLocale::UnitedStates, std::nullopt, "3", 3, "3.0" },
    };
    // Each case needs a control made in its locale: one window per case.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.typed);
        QLocale::setDefault(QLocale(entry.language, entry.territory));
        Scene fresh;
        fresh.build();
        fresh.setting->setPrecision(entry.precision);
        fresh.enter(QString::fromUtf8(entry.typed));
        EXPECT_EQ(fresh.setting->value(), entry.value);
        EXPECT_EQ(fresh.field->text(), entry.shown);
        EXPECT_EQ(fresh.beeps, 0);
    }
}

TEST_F(NumericSettingTest, TheSliderRoundsToTheStepperIncrementWithoutTickMarks)
{
    build({ .minimum = 4, .maximum = 256, .increment = 16 });
    const std::pair<double, double> moves[] = { { 37, 32 }, { 40, 48 }, { 8, 16 }, { 256, 256 } };
    for (auto [moved, expected] : moves) {
        slider->setDoubleValue(moved);
        slider->sendAction(slider->action(), slider->target());
        EXPECT_EQ(setting->value(), expected) << moved;
    }
    EXPECT_EQ(sent.size(), 4u);
}

// The slider's own ends, which need not be multiples of the increment: the rounded
// number is kept inside them in the field, the stepper and what is sent.
TEST(NumericSettingSliderEnds, RoundingStaysInsideTheRange)
{
    support::WidgetApplication::application();
    struct Case {
        Layout layout;
        double moved;
        double expected;
    };
    const Case cases[] = {
        { { .minimum = 4, .maximum = 256, .increment = 16 }, 4, 4 },
        { { .minimum = 4, .maximum = 256, .increment = 16 }, 256, 256 },
        { { .minimum = 4, .maximum = 250, .increment = 16 }, 250, 250 },
        { { .minimum = 4, .maximum = 250, .increment = 16 }, 5, 4 },
        { { .minimum = 1.4, .maximum = 9.6, .increment = 1 }, 1.4, 1.4 },
        { { .minimum = 1.4, .maximum = 9.6, .increment = 1 }, 9.6, 9.6 },
        { { .minimum = 1, .maximum = 60, .increment = 1 }, 1, 1 },
        { { .minimum = 0.2, .maximum = 9.8, .increment = 0.5 }, 0.2, 0.2 },
        { { .minimum = 0.2, .maximum = 9.8, .increment = 0.5 }, 9.8, 9.8 },
        { { .minimum = 0.2, .maximum = 10.1, .increment = 0.5 }, 10.1, 10 },
        { { .minimum = 1, .maximum = 60, .increment = 0.5 }, 60, 60 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.layout.minimum) + "…" + std::to_string(entry.layout.maximum) + " by "
            + std::to_string(entry.layout.increment) + " at " + std::to_string(entry.moved));
        Scene scene;
        scene.build(entry.layout);
        scene.slider->setDoubleValue(entry.moved);
        scene.slider->sendAction(scene.slider->action(), scene.slider->target());
        EXPECT_EQ(scene.setting->value(), entry.expected);
        EXPECT_EQ(scene.stepper->doubleValue(), entry.expected);
        ASSERT_EQ(scene.sent.size(), 1u);
        EXPECT_EQ(scene.sent.front(), entry.expected);
    }
}

TEST_F(NumericSettingTest, TheSliderPassesItsOwnValuesWithTickMarks)
{
    build({ .minimum = 4, .maximum = 256, .increment = 16, .tickMarks = 5 });
    slider->setDoubleValue(37);
    slider->sendAction(slider->action(), slider->target());
    EXPECT_EQ(setting->value(), 37);
    EXPECT_EQ(field->text(), "37");
    EXPECT_EQ(stepper->doubleValue(), 37);
}

TEST_F(NumericSettingTest, TheStepperAndTheArrowKeysStep)
{
    build({ .minimum = 0, .maximum = 100, .increment = 0.5 });
    setting->setValue(17.5);
    EXPECT_TRUE(sent.empty()) << "writing from code sends nothing";

    QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, 2));
    EXPECT_EQ(setting->value(), 18);
    EXPECT_EQ(field->text(), "18");
    EXPECT_EQ(slider->doubleValue(), 18);
    EXPECT_EQ(sent, (std::vector<std::optional<double>> { 18 }));

    focusField();
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(setting->value(), 18.5);
    EXPECT_EQ(sent, (std::vector<std::optional<double>> { 18, 18.5 }));
}

TEST_F(NumericSettingTest, TextStepperAndSliderStayInStepThroughTypingAndDragging)
{
    build({ .minimum = 0, .maximum = 100, .increment = 1 });
    auto bound = sturdel::MutableDefaulting<double>::make(std::nullopt, 10);
    auto binding = setting->bind(bound, 0, 0, 100.0);
    auto inStep = [&](double number, const char* text) {
        EXPECT_EQ(bound->get(), number);
        EXPECT_EQ(field->text(), text);
        EXPECT_EQ(stepper->doubleValue(), number);
        EXPECT_EQ(slider->doubleValue(), number);
    };
    // A half-edited field (the focus stays in it) and then the slider: the slider's number shows.
    focusField();
    QTest::keyClicks(field, "3");
    inStep(3, "3");
    slider->setDoubleValue(40);
    slider->sendAction(slider->action(), slider->target());
    ASSERT_TRUE(field->hasFocus()) << "the edit was left, not ended";
    inStep(40, "40");
    // Typing again in the same field is editing again: the text stays as typed.
    field->selectAll();
    QTest::keyClicks(field, "25");
    inStep(25, "25");
    stepper->setDoubleValue(26);
    stepper->sendAction(stepper->action(), stepper->target());
    inStep(26, "26");
    // Past the maximum: refused while typing, the text as typed, then the number again.
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, "7");
    EXPECT_EQ(field->text(), "267");
    EXPECT_EQ(slider->doubleValue(), 26);
    endEditing();
    inStep(26, "26");
    EXPECT_EQ(beeps, 1) << "only the refused 267";
}

TEST_F(NumericSettingTest, ALaterIncrementStepsTheStepperButNotTheSliderRounding)
{
    build({ .minimum = 0, .maximum = 256, .increment = 16 });
    setting->setIncrement(4);
    EXPECT_EQ(stepper->increment(), 4);
    slider->setDoubleValue(37);
    slider->sendAction(slider->action(), slider->target());
    EXPECT_EQ(setting->value(), 32) << "the rounding read at wiring stays";
    QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, 2));
    EXPECT_EQ(setting->value(), 36);
}

TEST_F(NumericSettingTest, BindingSetsPrecisionThenBoundsThenTheValue)
{
    build();
    auto bound = sturdel::MutableDefaulting<double>::make(3.0, 192.0);
    auto binding = setting->bind(bound, 0, 4, 256);
    EXPECT_EQ(field->text(), "3");
    EXPECT_EQ(field->placeholderString(), "192");
    EXPECT_EQ(setting->validator(), NumericSetting::Validator(4, 256));
    EXPECT_TRUE(sent.empty()) << "the bound value reaches the control without an action";

    auto other = sturdel::MutableDefaulting<double>::make(std::nullopt, 1.0);
    setting->setValidator(std::nullopt);
    auto second = setting->bind(other, std::nullopt, std::nullopt, 5);
    EXPECT_EQ(setting->validator(), std::nullopt) << "a maximum alone sets nothing";
    EXPECT_EQ(field->text(), "1") << "no precision keeps the formatter";
}

TEST_F(NumericSettingTest, EnablingAndHidingReachTheViewsAndTheLabel)
{
    build();
    setting->setEnabled(false);
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(stepper->isEnabled());
    EXPECT_FALSE(slider->isEnabled());
    setting->setEnabled(true);
    EXPECT_TRUE(field->isEnabled());
    EXPECT_TRUE(stepper->isEnabled());
    EXPECT_TRUE(slider->isEnabled());
    setting->hide();
    EXPECT_TRUE(caption->isHidden());
    setting->show();
    EXPECT_FALSE(caption->isHidden());
}

TEST_F(NumericSettingTest, NumberAccessorsReadZeroForAbsentAndTruncate)
{
    build();
    const std::pair<std::optional<double>, std::int64_t> cases[] = {
        { std::nullopt, 0 },
        { 3.9, 3 },
        { -3.9, -3 },
        { std::nan(""), 0 },
        { infinity, std::numeric_limits<std::int64_t>::max() },
        { -infinity, std::numeric_limits<std::int64_t>::min() },
        { 1e300, std::numeric_limits<std::int64_t>::max() },
    };
    for (auto [value, integer] : cases) {
        setting->setValue(value);
        EXPECT_EQ(setting->integerValue(), integer);
    }
    setting->setValue(std::nullopt);
    EXPECT_EQ(setting->doubleValue(), 0);
    EXPECT_EQ(setting->floatValue(), 0);
    EXPECT_EQ(field->text(), "0");
    setting->setDoubleValue(2.25);
    EXPECT_EQ(setting->value(), 2.25);
    EXPECT_EQ(setting->floatValue(), 2.25f);
}

TEST(NumericSettingValidatorTest, BoundsAreClosedAndNaNIsNeverInside)
{
    NumericSetting::Validator closed(1, 5);
    EXPECT_TRUE(closed.validate(1));
    EXPECT_TRUE(closed.validate(5));
    EXPECT_FALSE(closed.validate(5.0001));
    EXPECT_FALSE(closed.validate(std::nan("")));
    NumericSetting::Validator open(0);
    EXPECT_TRUE(open.validate(1e308));
    EXPECT_FALSE(open.validate(infinity));
    EXPECT_FALSE(open.validate(-0.5));
    EXPECT_TRUE(NumericSetting::Validator(0, infinity).validate(infinity));
}

// A control with the given views and a sibling field tied elsewhere when asked.
void wake(int fields, int steppers, int sliders, bool tiedElsewhere = false)
{
    support::WidgetApplication::application();
    QWidget window;
    auto* setting = new NumericSetting(&window);
    platform::ui::Stepper elsewhere;
    for (int index = 0; index < fields; ++index) {
        auto* field = new StepperTextField(setting);
        if (tiedElsewhere)
            field->setStepper(&elsewhere);
    }
    for (int index = 0; index < steppers; ++index)
        new platform::ui::Stepper(setting);
    for (int index = 0; index < sliders; ++index)
        Slider::make(setting);
    platform::ui::awakeObjects(&window);
}

TEST(NumericSettingDeathTest, BrokenLayoutsAndBoundsStop)
{
    EXPECT_DEATH(wake(1, 2, 1), "<NumericSetting: 0x[0-9a-f]+> found an unexpected number of subviews.");
    EXPECT_DEATH(wake(1, 1, 1, true), "<NumericSetting: 0x[0-9a-f]+> appears to have an incorrectly setup StepperTextField instance.");
    EXPECT_DEATH(NumericSetting::Validator(2, 1), "minimum");
    EXPECT_DEATH(NumericSetting::Validator(std::nan("")), "minimum");
}

TEST(NumericSettingDeathTest, AMissingViewIsAnAssertion)
{
#ifndef NDEBUG
    EXPECT_DEATH(wake(1, 1, 0), "<NumericSetting: 0x[0-9a-f]+> couldn't find a Slider instance.");
#else
    // Release builds log the fault and leave the control inert.
    support::WidgetApplication::application();
    QWidget window;
    auto* setting = new NumericSetting(&window);
    auto* field = new StepperTextField(setting);
    new platform::ui::Stepper(setting);
    platform::ui::awakeObjects(&window);
    EXPECT_EQ(setting->textField(), nullptr);
    EXPECT_EQ(field->stepper(), nullptr);
    setting->setValue(5);
    EXPECT_EQ(field->text(), "");
#endif
}

}}
}
