#include "Tavro/UI/View/Setting/View.Setting.Palette.hpp"

#include "Bindle/Controls.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/StackView.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Sturdel/Stored.hpp"
#include "Support/DoubleClick.hpp"
#include "Support/EventLoop.hpp"
#include "Support/SliderKnob.hpp"
#include "Support/WidgetApplication.hpp"
#include "Tavro/UI/View/CompositeSettingExpect.hpp"
#include "Tavro/UI/Component/Component.Slider.hpp"
#include "Tavro/UI/Component/Component.TextField.hpp"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using Palette = media::Configuration::Palette;
using Mode = Palette::Mode;

struct Shape {
    int stackViews = 2;
    bool localButton = true;
    // The increment the scene gives the stepper.
    double increment = 16;
};

struct Parts {
    PaletteSetting* setting = nullptr;
    platform::ui::Stepper* stepper = nullptr;
    QRadioButton* global = nullptr;
    QRadioButton* local = nullptr;
};

// The control's tree as a scene builds it: a stack of the colour-count setting (with
// its three views) and a note, then the two radio buttons connected to their outlets.
Parts buildControl(QWidget* parent, Shape shape = {})
{
    Parts parts;
    parts.setting = new PaletteSetting(parent);
    auto* row = new QVBoxLayout(parts.setting);
    auto* stack = new platform::ui::StackView(parts.setting);
    auto* count = new NumericSetting(stack);
    auto* countRow = new QVBoxLayout(count);
    countRow->addWidget(new StepperTextField(count));
    parts.stepper = new platform::ui::Stepper(count);
    parts.stepper->setMinValue(4);
    parts.stepper->setMaxValue(256);
    parts.stepper->setIncrement(shape.increment);
    parts.stepper->setValueWraps(false);
    countRow->addWidget(parts.stepper);
    countRow->addWidget(Slider::make(count));
    stack->addArrangedSubview(count);
    for (int index = 1; index < shape.stackViews; ++index)
        stack->addArrangedSubview(new QLabel(QStringLiteral("colours"), stack));
    row->addWidget(stack);
    parts.global = new QRadioButton(QStringLiteral("Global"), parts.setting);
    row->addWidget(parts.global);
    parts.setting->modeGlobalButton.connect(parts.global);
    if (shape.localButton) {
        parts.local = new QRadioButton(QStringLiteral("Local"), parts.setting);
        row->addWidget(parts.local);
        parts.setting->modeLocalButton.connect(parts.local);
    }
    return parts;
}

// A window with another field (to take the focus away), both captions, both instruction
// texts and the control, woken as a scene is. Actions are counted.
struct Scene {
    void build(Shape shape = {})
    {
        auto* column = new QVBoxLayout(&window);
        other = new platform::ui::TextField(&window);
        countCaption = new SettingLabel(&window);
        modeCaption = new SettingLabel(&window);
        globalText = new QLabel(QStringLiteral("One palette for the whole animation."), &window);
        localText = new QLabel(QStringLiteral("A palette for each frame."), &window);
        for (auto* view : std::initializer_list<QWidget*> { other, countCaption, modeCaption, globalText, localText })
            column->addWidget(view);
        auto parts = buildControl(&window, shape);
        setting = parts.setting;
        stepper = parts.stepper;
        global = parts.global;
        local = parts.local;
        column->addWidget(setting);
        setting->colorCountLabel.connect(countCaption);
        setting->modeLabel.connect(modeCaption);
        setting->modeGlobalInstruction.connect(globalText);
        setting->modeLocalInstruction.connect(localText);
        setting->setAction("paletteChanged:");
        platform::ui::awakeObjects(&window);
        count = setting->colorCountSetting();
        bindle::didSendAction(*setting).observeValues([this](const bindle::Unit&) { ++actions; });
        window.show();
        QApplication::setActiveWindow(&window);
    }

    void bindOptional(std::optional<Palette> initial)
    {
        stored = sturdel::Stored<std::optional<Palette>>::make(initial);
        binding = setting->bind(std::static_pointer_cast<sturdel::Mutable<std::optional<Palette>>>(stored));
    }

    void enterCount(const QString& text)
    {
        auto* field = count->textField();
        field->setFocus();
        ASSERT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, std::chrono::seconds(60)));
        field->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
        other->setFocus();
        ASSERT_TRUE(support::pumpUntil([&] { return other->hasFocus(); }, std::chrono::seconds(60)));
    }

    void expectShown(const char* name, QString countText, bool globalOn, bool localOn)
    {
        EXPECT_EQ(count->textField()->text(), countText) << name;
        EXPECT_EQ(global->isChecked(), globalOn) << name;
        EXPECT_EQ(local->isChecked(), localOn) << name;
        EXPECT_EQ(globalText->isHidden(), !globalOn) << name;
        EXPECT_EQ(localText->isHidden(), !localOn) << name;
    }

    int actions = 0;
    std::shared_ptr<sturdel::Stored<std::optional<Palette>>> stored;
    std::shared_ptr<sturdel::Disposable> binding;
    QWidget window;
    platform::ui::TextField* other = nullptr;
    SettingLabel* countCaption = nullptr;
    SettingLabel* modeCaption = nullptr;
    QLabel* globalText = nullptr;
    QLabel* localText = nullptr;
    PaletteSetting* setting = nullptr;
    platform::ui::Stepper* stepper = nullptr;
    QRadioButton* global = nullptr;
    QRadioButton* local = nullptr;
    NumericSetting* count = nullptr;
};

class PaletteSettingTest : public support::WidgetTest, public Scene { };

TEST_F(PaletteSettingTest, EachValueShowsItsCountModeAndInstruction)
{
    build();
    expectShown("woken, unbound", "192", false, false);
    EXPECT_EQ(setting->label(), nullptr);
    EXPECT_EQ(count->validator(), NumericSetting::Validator(4, 256));
    EXPECT_EQ(stepper->increment(), 16);

    setting->setValue(Palette { 192, Mode::global });
    expectShown("192, global", "192", true, false);
    setting->setValue(Palette { 64, Mode::local });
    expectShown("64, local", "64", false, true);
    setting->setValue(std::nullopt);
    expectShown("absent", "192", false, false);
    EXPECT_EQ(actions, 0) << "code writes never send";
}

TEST_F(PaletteSettingTest, EachChangeMakesOneWholeValue)
{
    struct Case {
        const char* name;
        std::optional<Palette> before;
        std::function<void(Scene&)> edit;
        std::optional<Palette> after;
    };
    const Case cases[] = {
        { "local on global", Palette { 192, Mode::global }, [](Scene& s) { s.local->click(); }, Palette { 192, Mode::local } },
        { "global on local keeps the count", Palette { 32, Mode::local }, [](Scene& s) { s.global->click(); }, Palette { 32, Mode::global } },
        { "a count on absent", std::nullopt, [](Scene& s) { s.enterCount("64"); }, Palette { 64, Mode::global } },
        { "local on absent", std::nullopt, [](Scene& s) { s.local->click(); }, Palette { 192, Mode::local } },
        { "global on absent", std::nullopt, [](Scene& s) { s.global->click(); }, Palette { 192, Mode::global } },
        { "a count the field refuses", Palette { 128, Mode::local }, [](Scene& s) { s.enterCount("300"); }, Palette { 128, Mode::local } },
        { "the button already on", Palette { 128, Mode::global }, [](Scene& s) { s.global->click(); }, Palette { 128, Mode::global } },
    };
    build();
    for (const auto& c : cases) {
        bindOptional(c.before);
        actions = 0;
        c.edit(*this);
        EXPECT_TRUE(editLeaves(c.before, c.after, stored->get(), actions)) << c.name;
        expectShown(c.name, c.after ? QString::number(c.after->colorCount) : "192", c.after && c.after->mode == Mode::global,
            c.after && c.after->mode == Mode::local);
        binding->dispose();
    }
}

TEST_F(PaletteSettingTest, ACaptionResetsADefaultingValueToItsDefault)
{
    build();
    for (auto* caption : { countCaption, modeCaption }) {
        auto bound = sturdel::MutableDefaulting<Palette>::make(Palette { 32, Mode::local }, Palette::defaultInstance());
        auto binding = setting->bind(bound);
        expectShown("bound", "32", false, true);
        support::doubleClick(caption);
        EXPECT_EQ(bound->unwrapped(), std::nullopt);
        EXPECT_EQ(bound->get(), Palette::defaultInstance());
        expectShown("reset", "192", true, false);
        EXPECT_FALSE(caption->toolTip().contains("Default")) << "no default is told";

        // An edit after the reset stores an explicit value again.
        local->click();
        EXPECT_EQ(bound->unwrapped(), (Palette { 192, Mode::local }));
        binding->dispose();
    }
}

TEST_F(PaletteSettingTest, CodeWritesLeaveTheBoundValueAndCaptionsFollowHidden)
{
    build();
    bindOptional(Palette { 192, Mode::global });
    setting->setValue(Palette { 16, Mode::local });
    EXPECT_EQ(stored->get(), (Palette { 192, Mode::global }));
    EXPECT_EQ(actions, 0);

    setting->hide();
    EXPECT_TRUE(modeCaption->isHidden());
    EXPECT_TRUE(countCaption->isHidden());
    setting->show();
    EXPECT_FALSE(modeCaption->isHidden());
    EXPECT_FALSE(countCaption->isHidden());
}

TEST_F(PaletteSettingTest, TheStepperTakesSixteenWhateverTheSceneGaveIt)
{
    build({ .increment = 1 });
    EXPECT_EQ(stepper->increment(), 16);
    bindOptional(Palette { 64, Mode::global });
    auto* field = count->textField();
    field->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, std::chrono::seconds(60)));
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(stored->get(), (Palette { 80, Mode::global }));
}

// The knob pulled with the mouse from where it stands to the groove's left end and let go.
void dragToLeftEnd(QSlider& slider)
{
    QPoint const knob = support::knobCentre(slider);
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, knob);
    for (int x = knob.x(); x >= -20; x -= 10) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, knob.y()), slider.mapToGlobal(QPointF(x, knob.y())), Qt::NoButton, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(&slider, &move);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(-20, knob.y()));
}

TEST_F(PaletteSettingTest, TheColoursSliderAtItsLeftEndStoresFour)
{
    build();
    bindOptional(Palette { 192, Mode::global });
    auto* slider = count->findChild<Slider*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(slider, nullptr);
    dragToLeftEnd(*slider);
    EXPECT_EQ(stored->get(), (Palette { 4, Mode::global }));
    EXPECT_EQ(count->textField()->text(), "4");
    EXPECT_EQ(stepper->doubleValue(), 4);
}

TEST_F(PaletteSettingTest, ACountOutsideFourTo256IsNeverWritten)
{
    build();
    for (double refused : { 0.0, 3.0, 257.0, 1000.0 }) {
        SCOPED_TRACE(refused);
        bindOptional(Palette { 64, Mode::local });
        actions = 0;
        // As a number the control took unchecked would arrive (a slider or a stepper
        // whose range a layout widened).
        count->setDoubleValue(refused);
        count->sendAction(count->action(), count->target());
        EXPECT_EQ(stored->get(), (Palette { 64, Mode::local }));
        EXPECT_EQ(actions, 0);
        expectShown("refused", "64", false, true);
        binding->dispose();
    }
}

TEST(PaletteSettingDeathTest, AStackOfThreeStops)
{
    auto wake = [] {
        support::WidgetApplication::application();
        QWidget window;
        buildControl(&window, { .stackViews = 3 });
        platform::ui::awakeObjects(&window);
    };
    EXPECT_DEATH(wake(), "<PaletteSetting: 0x[0-9a-f]+> couldn't find a valid NSStackView instance\\.");
}

TEST(PaletteSettingDeathTest, AMissingRadioButtonIsAnAssertion)
{
#ifndef NDEBUG
    auto wake = [] {
        support::WidgetApplication::application();
        QWidget window;
        buildControl(&window, { .localButton = false });
        platform::ui::awakeObjects(&window);
    };
    EXPECT_DEATH(wake(),
        "<PaletteSetting: 0x[0-9a-f]+> couldn't find local palette radio button, it must be explicitly specified in Interface Builder\\.");
#else
    // Release builds log the fault and leave the control unwired.
    support::WidgetApplication::application();
    QWidget window;
    auto parts = buildControl(&window, { .localButton = false });
    platform::ui::awakeObjects(&window);
    EXPECT_EQ(parts.setting->colorCountSetting(), nullptr);
    parts.global->click();
    EXPECT_EQ(parts.setting->value(), std::nullopt) << "an unwired control takes no edit";
#endif
}

}}
}
