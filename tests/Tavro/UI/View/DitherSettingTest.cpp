#include "Tavro/UI/View/Setting/View.Setting.Dither.hpp"

#include "Bindle/Controls.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/StackView.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Sturdel/Stored.hpp"
#include "Support/DoubleClick.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Tavro/UI/View/CompositeSettingExpect.hpp"
#include "Tavro/UI/Component/Component.Slider.hpp"
#include "Tavro/UI/Component/Component.TextField.hpp"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <string>
#include <memory>
#include <optional>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using Dither = persist::Setting::Dither;
using Algorithm = media::Dither;

// The control's tree as a scene builds it: a stack of the pop-up and the Bayer-scale
// setting with its three views, plus `extra` more views in the stack; `swapped` puts the
// setting before the pop-up.
DitherSetting* buildControl(QWidget* parent, int extra = 0, bool swapped = false)
{
    auto* setting = new DitherSetting(parent);
    auto* row = new QVBoxLayout(setting);
    auto* stack = new platform::ui::StackView(setting);
    auto* popUp = PopUpButton::make(stack);
    auto* scale = new NumericSetting(stack);
    auto* scaleRow = new QVBoxLayout(scale);
    scaleRow->addWidget(new StepperTextField(scale));
    auto* stepper = new platform::ui::Stepper(scale);
    stepper->setMinValue(1);
    stepper->setMaxValue(5);
    stepper->setIncrement(1);
    scaleRow->addWidget(stepper);
    scaleRow->addWidget(Slider::make(scale));
    stack->addArrangedSubview(swapped ? static_cast<QWidget*>(scale) : popUp);
    stack->addArrangedSubview(swapped ? static_cast<QWidget*>(popUp) : scale);
    for (int index = 0; index < extra; ++index)
        stack->addArrangedSubview(new QWidget(stack));
    row->addWidget(stack);
    return setting;
}

// A window with another field (to take the focus away), both captions and the control,
// woken as a scene is. Actions are counted.
struct Scene {
    void build()
    {
        auto* column = new QVBoxLayout(&window);
        other = new platform::ui::TextField(&window);
        algorithmCaption = new SettingLabel(&window);
        scaleCaption = new SettingLabel(&window);
        column->addWidget(other);
        column->addWidget(algorithmCaption);
        column->addWidget(scaleCaption);
        setting = buildControl(&window);
        column->addWidget(setting);
        setting->algorithmLabel.connect(algorithmCaption);
        setting->bayerScaleLabel.connect(scaleCaption);
        setting->setAction("ditherChanged:");
        platform::ui::awakeObjects(&window);
        popUp = setting->algorithmPopUpButton();
        scale = setting->bayerScaleSetting();
        bindle::didSendAction(*setting).observeValues([this](const bindle::Unit&) { ++actions; });
        window.show();
        QApplication::setActiveWindow(&window);
    }

    void bind(std::optional<Dither> initial)
    {
        bound = sturdel::Stored<std::optional<Dither>>::make(initial);
        binding = setting->bind(std::static_pointer_cast<sturdel::Mutable<std::optional<Dither>>>(bound));
    }

    void pick(const QString& title)
    {
        const int index = popUp->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        popUp->setCurrentIndex(index);
        Q_EMIT popUp->activated(index);
    }

    // Replaces the Bayer field's text in one user edit, then takes the focus away.
    void enterScale(const QString& text)
    {
        auto* field = scale->textField();
        field->setFocus();
        ASSERT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, std::chrono::seconds(60)));
        field->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
        other->setFocus();
        ASSERT_TRUE(support::pumpUntil([&] { return other->hasFocus(); }, std::chrono::seconds(60)));
    }

    int actions = 0;
    std::shared_ptr<sturdel::Stored<std::optional<Dither>>> bound;
    std::shared_ptr<sturdel::Disposable> binding;
    QWidget window;
    platform::ui::TextField* other = nullptr;
    SettingLabel* algorithmCaption = nullptr;
    SettingLabel* scaleCaption = nullptr;
    DitherSetting* setting = nullptr;
    PopUpButton* popUp = nullptr;
    NumericSetting* scale = nullptr;
};

class DitherSettingTest : public support::WidgetTest, public Scene { };

TEST_F(DitherSettingTest, EachValueShowsItsAlgorithmAndScale)
{
    build();
    std::vector<QString> titles;
    for (const auto& item : popUp->itemObjects())
        titles.push_back(item->name() + "/" + item->identifier());
    EXPECT_EQ(titles, (std::vector<QString> { "None/none", "Bayer/bayer", "Floyd-Steinberg/floydSteinberg", "Sierra Lite/sierraLite",
                          "Two-Row Sierra/twoRowSierra" }));
    EXPECT_EQ(scale->validator(), NumericSetting::Validator(1, 5));
    EXPECT_EQ(setting->label(), nullptr);

    struct Case {
        const char* name;
        std::optional<Dither> value;
        QString title;
        QString scaleText;
        bool scaleShown;
    };
    const Case cases[] = {
        { "woken, unbound", std::nullopt, "None", "3", false },
        { "no algorithm", Dither { .bayerScale = 2 }, "None", "2", false },
        { "bayer without scale", Dither { .algorithm = Algorithm::bayer }, "Bayer", "3", true },
        { "floyd-steinberg", Dither { .algorithm = Algorithm::floydSteinberg, .bayerScale = 5 }, "Floyd-Steinberg", "5", false },
        { "sierra lite", Dither { .algorithm = Algorithm::sierraLite }, "Sierra Lite", "3", false },
        { "two-row sierra", Dither { .algorithm = Algorithm::twoRowSierra }, "Two-Row Sierra", "3", false },
        { "heckbert is not listed", Dither { .algorithm = Algorithm::heckbert, .bayerScale = 2 }, "", "2", false },
    };
    for (const auto& c : cases) {
        if (c.value || std::string(c.name) != "woken, unbound")
            setting->setValue(c.value);
        EXPECT_EQ(popUp->currentText(), c.title) << c.name;
        EXPECT_EQ(scale->textField()->text(), c.scaleText) << c.name;
        EXPECT_EQ(scale->isHidden(), !c.scaleShown) << c.name;
        EXPECT_EQ(scaleCaption->isHidden(), !c.scaleShown) << c.name;
        EXPECT_EQ(setting->value(), c.value) << c.name;
    }
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    EXPECT_EQ(actions, 0) << "code writes never send";
}

TEST_F(DitherSettingTest, EachChoiceMakesOneWholeValue)
{
    struct Case {
        const char* name;
        std::optional<Dither> before;
        std::function<void(Scene&)> edit;
        std::optional<Dither> after;
    };
    const Case cases[] = {
        { "Bayer on absent stores no scale", std::nullopt, [](Scene& s) { s.pick("Bayer"); }, Dither { .algorithm = Algorithm::bayer } },
        { "None on absent is a present value", std::nullopt, [](Scene& s) { s.pick("None"); }, Dither {} },
        { "None keeps the scale", Dither { .algorithm = Algorithm::bayer, .bayerScale = 4 }, [](Scene& s) { s.pick("None"); },
            Dither { .bayerScale = 4 } },
        { "Bayer again takes it back", Dither { .bayerScale = 4 }, [](Scene& s) { s.pick("Bayer"); },
            Dither { .algorithm = Algorithm::bayer, .bayerScale = 4 } },
        { "a new scale", Dither { .algorithm = Algorithm::bayer, .bayerScale = 4 }, [](Scene& s) { s.enterScale("2"); },
            Dither { .algorithm = Algorithm::bayer, .bayerScale = 2 } },
        { "a scale the field refuses", Dither { .algorithm = Algorithm::bayer, .bayerScale = 4 }, [](Scene& s) { s.enterScale("6"); },
            Dither { .algorithm = Algorithm::bayer, .bayerScale = 4 } },
        { "a heckbert value takes a listed pick", Dither { .algorithm = Algorithm::heckbert, .bayerScale = 1 },
            [](Scene& s) { s.pick("Sierra Lite"); }, Dither { .algorithm = Algorithm::sierraLite, .bayerScale = 1 } },
    };
    build();
    for (const auto& c : cases) {
        bind(c.before);
        actions = 0;
        c.edit(*this);
        EXPECT_TRUE(editLeaves(c.before, c.after, bound->get(), actions)) << c.name;
        EXPECT_EQ(setting->value(), c.after) << c.name;
        binding->dispose();
    }
}

TEST_F(DitherSettingTest, TheSameChoiceTwiceSendsOnceAndOthersHideTheScale)
{
    build();
    bind(Dither { .algorithm = Algorithm::bayer, .bayerScale = 4 });
    EXPECT_FALSE(scale->isHidden());
    EXPECT_FALSE(scaleCaption->isHidden());
    pick("Floyd-Steinberg");
    pick("Floyd-Steinberg");
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(bound->get(), (Dither { .algorithm = Algorithm::floydSteinberg, .bayerScale = 4 }));
    EXPECT_TRUE(scale->isHidden());
    EXPECT_TRUE(scaleCaption->isHidden());
}

TEST_F(DitherSettingTest, EitherCaptionResetsAndTheSameChoiceIsSentAgain)
{
    build();
    for (auto* caption : { algorithmCaption, scaleCaption }) {
        bind(Dither { .algorithm = Algorithm::floydSteinberg });
        pick("Bayer");
        EXPECT_EQ(bound->get(), (Dither { .algorithm = Algorithm::bayer }));
        // The Bayer caption is shown only now; a hidden widget takes no clicks.
        support::doubleClick(caption);
        EXPECT_EQ(bound->get(), std::nullopt);
        EXPECT_EQ(popUp->currentText(), "None");
        EXPECT_EQ(scale->textField()->text(), "3");
        EXPECT_TRUE(scale->isHidden());

        pick("Bayer");
        EXPECT_EQ(bound->get(), (Dither { .algorithm = Algorithm::bayer })) << "sent though it was the last result";
        EXPECT_FALSE(algorithmCaption->toolTip().contains("Default")) << "no default is told";
        binding->dispose();
    }
}

TEST_F(DitherSettingTest, ADefaultingValueIsResetToItsDefault)
{
    build();
    const Dither fallback { .algorithm = Algorithm::sierraLite, .bayerScale = 2 };
    auto bound = sturdel::MutableDefaulting<Dither>::make(Dither { .algorithm = Algorithm::bayer, .bayerScale = 5 }, fallback);
    auto binding = setting->bind(bound);
    EXPECT_EQ(popUp->currentText(), "Bayer");
    support::doubleClick(algorithmCaption);
    EXPECT_EQ(bound->unwrapped(), std::nullopt);
    EXPECT_EQ(setting->value(), fallback);
    EXPECT_EQ(popUp->currentText(), "Sierra Lite");
}

TEST_F(DitherSettingTest, CodeWritesLeaveTheBoundValueAndCaptionsFollowHidden)
{
    build();
    bind(Dither { .algorithm = Algorithm::bayer });
    setting->setValue(Dither { .algorithm = Algorithm::twoRowSierra });
    EXPECT_EQ(popUp->currentText(), "Two-Row Sierra");
    EXPECT_EQ(bound->get(), (Dither { .algorithm = Algorithm::bayer }));
    EXPECT_EQ(actions, 0);

    setting->hide();
    EXPECT_TRUE(algorithmCaption->isHidden());
    setting->show();
    EXPECT_FALSE(algorithmCaption->isHidden());
}

TEST(DitherSettingDeathTest, AStackOfThreeStops)
{
    auto wake = [] {
        support::WidgetApplication::application();
        QWidget window;
        buildControl(&window, 1);
        platform::ui::awakeObjects(&window);
    };
    EXPECT_DEATH(wake(), "<DitherSetting: 0x[0-9a-f]+> couldn't find a valid NSStackView instance\\.");
}

TEST(DitherSettingDeathTest, AMisplacedViewIsAnAssertion)
{
#ifndef NDEBUG
    auto wake = [] {
        support::WidgetApplication::application();
        QWidget window;
        buildControl(&window, 0, true);
        platform::ui::awakeObjects(&window);
    };
    EXPECT_DEATH(wake(), "<DitherSetting: 0x[0-9a-f]+> couldn't find a PopUpButton instance\\.");
#else
    // Release builds log the fault and leave the control unwired.
    support::WidgetApplication::application();
    QWidget window;
    auto* setting = buildControl(&window, 0, true);
    platform::ui::awakeObjects(&window);
    EXPECT_EQ(setting->algorithmPopUpButton(), nullptr);
    EXPECT_EQ(setting->bayerScaleSetting(), nullptr);
    setting->setValue(Dither { .algorithm = Algorithm::bayer });
    EXPECT_EQ(setting->value(), (Dither { .algorithm = Algorithm::bayer }));
#endif
}

}}
}
