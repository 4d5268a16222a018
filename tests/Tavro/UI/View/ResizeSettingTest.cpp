#include "Tavro/UI/View/Setting/View.Setting.Resize.hpp"

#include "Bindle/Controls.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Sturdel/Stored.hpp"
#include "Support/DoubleClick.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Tavro/UI/View/CompositeSettingExpect.hpp"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using Resize = persist::Setting::Resize;
using Mode = Resize::Mode;

// Which parts of the control's tree a scene leaves out or bends.
struct Shape {
    bool outerStack = true;
    int sizeFields = 2;
    bool checkbox = true;
};

// The control's tree as a scene builds it: the outer stack of the mode pop-up, the scale
// setting with its three views and the size stack, and the check box; all woken at once.
ResizeSetting* buildControl(QWidget* parent, Shape shape = {})
{
    auto* setting = new ResizeSetting(parent);
    auto* row = new QVBoxLayout(setting);
    if (shape.outerStack) {
        auto* stack = new platform::ui::StackView(setting);
        stack->addArrangedSubview(PopUpButton::make(stack));
        auto* scale = new NumericSetting(stack);
        auto* scaleRow = new QVBoxLayout(scale);
        scaleRow->addWidget(new StepperTextField(scale));
        auto* stepper = new platform::ui::Stepper(scale);
        stepper->setMinValue(0.25);
        stepper->setMaxValue(2);
        stepper->setIncrement(0.25);
        scaleRow->addWidget(stepper);
        scaleRow->addWidget(Slider::make(scale));
        stack->addArrangedSubview(scale);
        auto* sizes = new platform::ui::StackView(stack);
        for (int index = 0; index < shape.sizeFields; ++index)
            sizes->addArrangedSubview(new platform::ui::TextField(sizes));
        stack->addArrangedSubview(sizes);
        row->addWidget(stack);
    }
    if (shape.checkbox)
        row->addWidget(new QCheckBox(QStringLiteral("Only HiDPI"), setting));
    return setting;
}

// A window holding another field (to take the focus away), the label and the control,
// bound to an optional value whose writes are recorded. Beeps and actions are counted.
struct Scene {
    ~Scene() { platform::ui::Application::shared().setBeepHook(nullptr); }

    void build(std::optional<Resize> initial = std::nullopt)
    {
        auto* column = new QVBoxLayout(&window);
        other = new platform::ui::TextField(&window);
        caption = new SettingLabel(&window);
        column->addWidget(other);
        column->addWidget(caption);
        setting = buildControl(&window);
        column->addWidget(setting);
        setting->labelOutlet.connect(caption);
        setting->setAction("resizeChanged:");
        platform::ui::awakeObjects(&window);
        popUp = setting->modePopUpButton();
        scale = setting->scaleSetting();
        width = setting->widthTextField();
        height = setting->heightTextField();
        checkbox = setting->onlyHiDPICheckbox();
        bindle::didSendAction(*setting).observeValues([this](const bindle::Unit&) { ++actions; });
        platform::ui::Application::shared().setBeepHook([this] { ++beeps; });
        bound = sturdel::Stored<std::optional<Resize>>::make(initial);
        binding = setting->bind(std::static_pointer_cast<sturdel::Mutable<std::optional<Resize>>>(bound));
        bound->observe([this](const std::optional<Resize>& value) { written.push_back(value); });
        window.show();
        QApplication::setActiveWindow(&window);
    }

    void pick(const QString& title)
    {
        const int index = popUp->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        popUp->setCurrentIndex(index);
        Q_EMIT popUp->activated(index);
    }

    void focus(QLineEdit* field)
    {
        field->setFocus();
        ASSERT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, std::chrono::seconds(60)));
        field->selectAll();
    }

    void leave()
    {
        other->setFocus();
        ASSERT_TRUE(support::pumpUntil([&] { return other->hasFocus(); }, std::chrono::seconds(60)));
    }

    // Replaces the field's whole text in one user edit, then takes the focus away.
    void enter(QLineEdit* field, const QString& text)
    {
        focus(field);
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(field, &commit);
        }
        leave();
    }

    std::vector<std::optional<Resize>> written;
    int actions = 0;
    int beeps = 0;
    std::shared_ptr<sturdel::Stored<std::optional<Resize>>> bound;
    std::shared_ptr<sturdel::Disposable> binding;
    QWidget window;
    platform::ui::TextField* other = nullptr;
    SettingLabel* caption = nullptr;
    ResizeSetting* setting = nullptr;
    PopUpButton* popUp = nullptr;
    NumericSetting* scale = nullptr;
    platform::ui::TextField* width = nullptr;
    platform::ui::TextField* height = nullptr;
    QCheckBox* checkbox = nullptr;
};

class ResizeSettingTest : public support::WidgetTest, public Scene { };

constexpr double infinity = std::numeric_limits<double>::infinity();

TEST_F(ResizeSettingTest, EachValueShowsItsModesViews)
{
    build();
    EXPECT_EQ(popUp->count(), 4);
    struct Case {
        const char* name;
        std::optional<Resize> value;
        std::optional<petrin::Size> placeholder;
        QString title;
        QString scaleText;
        QString width, height, widthPlaceholder, heightPlaceholder;
        bool checked, checkEnabled, scaleShown, sizesShown;
    };
    const Case cases[] = {
        { "no value", std::nullopt, std::nullopt, "None", "1", "", "", "--", "--", false, false, false, false },
        { "no mode", Resize { .onlyHiDPI = true, .width = 300 }, std::nullopt, "None", "1", "300", "", "--", "--", true, false, false, false },
        { "fit", Resize { .mode = Mode::fit, .onlyHiDPI = true, .width = 640 }, std::nullopt, "Fit", "1", "640", "", "--", "--", true, true, false,
            true },
        { "fill", Resize { .mode = Mode::fill, .onlyHiDPI = false, .height = 480 }, std::nullopt, "Fill", "1", "", "480", "--", "--", false, true,
            false, true },
        { "scale", Resize { .mode = Mode::scale, .scale = 1.75 }, std::nullopt, "Scale", "1.75", "", "", "--", "--", false, true, true, false },
        { "truncated toward zero", Resize { .mode = Mode::fit, .width = 320.7, .height = -12.9 }, std::nullopt, "Fit", "1", "320", "-12", "--",
            "--", false, true, false, true },
        { "placeholders", Resize { .mode = Mode::fit }, petrin::Size { 1280.0, 720.0 }, "Fit", "1", "", "", "1280", "720", false, true, false,
            true },
        { "not finite or past the range", Resize { .mode = Mode::fill, .width = infinity, .height = std::nan("") }, petrin::Size { 1e19, -infinity },
            "Fill", "1", "", "", "", "", false, true, false, true },
    };
    for (const auto& c : cases) {
        setting->setPlaceholderSize(c.placeholder);
        setting->setValue(c.value);
        EXPECT_EQ(popUp->currentText(), c.title) << c.name;
        EXPECT_EQ(scale->textField()->text(), c.scaleText) << c.name;
        EXPECT_EQ(width->text(), c.width) << c.name;
        EXPECT_EQ(height->text(), c.height) << c.name;
        EXPECT_EQ(width->placeholderString(), c.widthPlaceholder) << c.name;
        EXPECT_EQ(height->placeholderString(), c.heightPlaceholder) << c.name;
        EXPECT_EQ(checkbox->isChecked(), c.checked) << c.name;
        EXPECT_EQ(checkbox->isEnabled(), c.checkEnabled) << c.name;
        EXPECT_EQ(scale->isHidden(), !c.scaleShown) << c.name;
        EXPECT_EQ(setting->sizeView()->isHidden(), !c.sizesShown) << c.name;
    }
    EXPECT_EQ(actions, 0) << "code writes never send";
    EXPECT_TRUE(written.empty());
}

TEST_F(ResizeSettingTest, ItemsAndScaleFieldAreSetUpAtWiring)
{
    build();
    std::vector<std::pair<QString, QString>> items;
    for (const auto& item : popUp->itemObjects())
        items.emplace_back(item->name(), item->identifier());
    EXPECT_EQ(items, (std::vector<std::pair<QString, QString>> { { "None", "none" }, { "Fit", "fit" }, { "Fill", "fill" }, { "Scale", "scale" } }));
    EXPECT_EQ(scale->defaultValue(), 1.0);
    EXPECT_EQ(scale->validator(), NumericSetting::Validator(0.25, 2));
    EXPECT_EQ(scale->text(1.256), "1.26") << "two fraction digits";
    EXPECT_EQ(scale->value(), 1.0);
}

TEST_F(ResizeSettingTest, TypingAWidthWritesEachAcceptedNumberAndRestoresTheRest)
{
    build(Resize { .mode = Mode::fit });
    focus(width);
    QTest::keyClicks(width, "1200");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], (Resize { .mode = Mode::fit, .width = 120 }));
    EXPECT_EQ(written[1], (Resize { .mode = Mode::fit, .width = 1200 }));
    EXPECT_EQ(actions, 2);

    QTest::keyClicks(width, "0");
    EXPECT_EQ(width->text(), "12000");
    EXPECT_EQ(written.size(), 2u) << "12000 is past the limit";
    leave();
    EXPECT_EQ(width->text(), "1200");
    EXPECT_EQ(beeps, 1);

    // A field that is emptied gets its last text back: a side cannot be removed by typing.
    enter(width, "");
    EXPECT_EQ(width->text(), "1200");
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(bound->get(), (Resize { .mode = Mode::fit, .width = 1200 }));

    // A session that ends on accepted text ends quietly.
    enter(height, "720");
    EXPECT_EQ(bound->get(), (Resize { .mode = Mode::fit, .width = 1200, .height = 720 }));
    EXPECT_EQ(beeps, 2);
}

TEST_F(ResizeSettingTest, OnlyWholeNumbersFromFiftyToTenThousandAreTaken)
{
    struct Case {
        QString typed;
        std::optional<double> taken;
        QString shown;
    };
    const Case cases[] = {
        { "+640", 640, "640" },
        { "50", 50, "50" },
        { "10000", 10000, "10000" },
        { "0640", 640, "640" },
        { " 640", std::nullopt, "100" },
        { "640 ", std::nullopt, "100" },
        { "640px", std::nullopt, "100" },
        { "64.0", std::nullopt, "100" },
        { "49", std::nullopt, "100" },
        { "10001", std::nullopt, "100" },
        { "-640", std::nullopt, "100" },
        { "99999999999999999999999", std::nullopt, "100" },
        { "６４０", std::nullopt, "100" },
    };
    build();
    for (const auto& c : cases) {
        bound->set(Resize { .mode = Mode::fill, .width = 100 });
        written.clear();
        beeps = 0;
        enter(width, c.typed);
        EXPECT_EQ(bound->get()->width, c.taken ? c.taken : std::optional<double>(100)) << c.typed.toStdString();
        EXPECT_EQ(written.size(), c.taken ? 1u : 0u) << c.typed.toStdString();
        EXPECT_EQ(width->text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(beeps, c.taken ? 0 : 1) << c.typed.toStdString();
    }
}

TEST_F(ResizeSettingTest, ReturnTakesTheTextAndEndsTheSession)
{
    build(Resize { .mode = Mode::fit, .width = 100 });
    focus(height);
    QTest::keyClicks(height, "33");
    QTest::keyClick(height, Qt::Key_Return);
    EXPECT_EQ(height->text(), "") << "33 is below the limit: the pre-edit text returns";
    EXPECT_EQ(beeps, 1);
    QTest::keyClicks(height, "330");
    QTest::keyClick(height, Qt::Key_Return);
    EXPECT_EQ(bound->get(), (Resize { .mode = Mode::fit, .width = 100, .height = 330 }));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(actions, 1) << "Return on the text already taken sends nothing more";
}

TEST_F(ResizeSettingTest, ModeScaleAndCheckBoxEditsReplaceOneField)
{
    build();
    pick("Scale");
    EXPECT_EQ(bound->get(), (Resize { .mode = Mode::scale }));
    EXPECT_EQ(scale->textField()->text(), "1") << "shown, not stored";
    EXPECT_FALSE(scale->isHidden());

    enter(scale->textField(), "1.5");
    EXPECT_EQ(bound->get(), (Resize { .mode = Mode::scale, .scale = 1.5 }));
    enter(scale->textField(), "2.5");
    EXPECT_EQ(bound->get(), (Resize { .mode = Mode::scale, .scale = 1.5 })) << "the scale field refuses it";

    checkbox->click();
    EXPECT_EQ(bound->get(), (Resize { .mode = Mode::scale, .onlyHiDPI = true, .scale = 1.5 }));
    checkbox->click();
    EXPECT_EQ(bound->get(), (Resize { .mode = Mode::scale, .onlyHiDPI = false, .scale = 1.5 }));

    pick("None");
    EXPECT_EQ(bound->get(), (Resize { .onlyHiDPI = false, .scale = 1.5 })) << "None is a value without a mode";
    EXPECT_FALSE(checkbox->isEnabled());
    EXPECT_EQ(actions, 5);
}

// Each user edit, on a setting of its own, makes one whole value and sends the action
// only when the value changed.
TEST_F(ResizeSettingTest, EachEditMakesOneWholeValue)
{
    struct Case {
        const char* name;
        std::optional<Resize> before;
        std::function<void(Scene&)> edit;
        std::optional<Resize> after;
    };
    const Case cases[] = {
        { "Fit on absent", std::nullopt, [](Scene& s) { s.pick("Fit"); }, Resize { .mode = Mode::fit } },
        { "the same pick", Resize { .mode = Mode::fit, .width = 640 }, [](Scene& s) { s.pick("Fit"); }, Resize { .mode = Mode::fit, .width = 640 } },
        { "Scale keeps the width", Resize { .mode = Mode::fit, .width = 640 }, [](Scene& s) { s.pick("Scale"); },
            Resize { .mode = Mode::scale, .width = 640 } },
        { "a height", Resize { .mode = Mode::fit, .width = 1200 }, [](Scene& s) { s.enter(s.height, "720"); },
            Resize { .mode = Mode::fit, .width = 1200, .height = 720 } },
        { "a scale the field refuses", Resize { .mode = Mode::scale, .scale = 1.5 }, [](Scene& s) { s.enter(s.scale->textField(), "2.5"); },
            Resize { .mode = Mode::scale, .scale = 1.5 } },
        { "the checkbox", Resize { .mode = Mode::scale }, [](Scene& s) { s.checkbox->click(); }, Resize { .mode = Mode::scale, .onlyHiDPI = true } },
    };
    for (const auto& c : cases) {
        Scene scene;
        scene.build(c.before);
        c.edit(scene);
        EXPECT_TRUE(editLeaves(c.before, c.after, scene.bound->get(), scene.actions)) << c.name;
        EXPECT_EQ(scene.setting->value(), c.after) << c.name;
    }
}

TEST_F(ResizeSettingTest, SwitchingModesKeepsWhatOtherModesHold)
{
    build(Resize { .mode = Mode::fit, .width = 640 });
    pick("Scale");
    EXPECT_TRUE(setting->sizeView()->isHidden());
    pick("Fit");
    EXPECT_EQ(width->text(), "640");
    EXPECT_FALSE(setting->sizeView()->isHidden());
    EXPECT_EQ(bound->get(), (Resize { .mode = Mode::fit, .width = 640 }));

    const auto before = actions;
    pick("Fit");
    EXPECT_EQ(actions, before) << "the same pick changes nothing";
}

TEST_F(ResizeSettingTest, ALabelResetEmptiesTheValueAndTheSamePickStillSends)
{
    build();
    pick("Fit");
    EXPECT_EQ(bound->get(), (Resize { .mode = Mode::fit }));
    support::doubleClick(caption);
    EXPECT_EQ(bound->get(), std::nullopt);
    EXPECT_EQ(popUp->currentText(), "None");
    EXPECT_TRUE(setting->sizeView()->isHidden());
    EXPECT_FALSE(checkbox->isEnabled());

    pick("Fit");
    EXPECT_EQ(bound->get(), (Resize { .mode = Mode::fit }));
    EXPECT_EQ(popUp->currentText(), "Fit");
}

TEST_F(ResizeSettingTest, CodeWritesSendNothingAndTheLabelFollowsHidden)
{
    build(Resize { .mode = Mode::fill, .width = 200 });
    setting->setValue(Resize { .mode = Mode::scale, .scale = 0.5 });
    setting->setPlaceholderSize(petrin::Size { 800, 600 });
    bound->set(Resize { .mode = Mode::fit });
    EXPECT_EQ(setting->value(), (Resize { .mode = Mode::fit }));
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(written.size(), 1u) << "only the bound write itself";

    setting->hide();
    EXPECT_TRUE(caption->isHidden());
    setting->show();
    EXPECT_FALSE(caption->isHidden());
}

TEST_F(ResizeSettingTest, ATextAlreadyShownIsLeftInPlace)
{
    build(Resize { .mode = Mode::fit, .width = 640 });
    focus(width);
    width->setCursorPosition(1);
    setting->setValue(Resize { .mode = Mode::fit, .width = 640, .height = 480 });
    EXPECT_EQ(width->cursorPosition(), 1);
    EXPECT_EQ(height->text(), "480");
}

TEST(ResizeSettingDeathTest, MisshapenTreesStopWithTheirSentence)
{
    auto wake = [](Shape shape) {
        support::WidgetApplication::application();
        QWidget window;
        buildControl(&window, shape);
        platform::ui::awakeObjects(&window);
    };
    EXPECT_DEATH(wake({ .outerStack = false }), "ResizeSetting couldn't find a valid NSStackView instance\\.");
    EXPECT_DEATH(wake({ .sizeFields = 1 }), "ResizeSetting couldn't find a NSStackView size instance\\.");
    EXPECT_DEATH(wake({ .checkbox = false }), "ResizeSetting couldn't find a NSButton only hi-dpi instance\\.");
}

TEST(ResizeSettingDeathTest, AMisplacedViewNamesWhatWasSought)
{
    // 0: the pop-up moved last; 1: the size stack before the scale; 2 and 3: a check box
    // in place of the width or the height field.
    auto wake = [](int misplaced) {
        support::WidgetApplication::application();
        QWidget window;
        auto* setting = buildControl(&window);
        auto* stack = setting->findChild<platform::ui::StackView*>(QString(), Qt::FindDirectChildrenOnly);
        auto views = stack->arrangedSubviews();
        auto* sizes = qobject_cast<platform::ui::StackView*>(views[2]);
        auto fields = sizes->arrangedSubviews();
        if (misplaced == 0) {
            stack->removeArrangedSubview(views[0]);
            stack->addArrangedSubview(views[0]);
        } else if (misplaced == 1) {
            stack->removeArrangedSubview(views[2]);
            stack->insertArrangedSubview(views[2], 1);
        } else {
            auto* field = fields[misplaced - 2];
            sizes->removeArrangedSubview(field);
            delete field;
            sizes->insertArrangedSubview(new QCheckBox(sizes), misplaced - 2);
        }
        platform::ui::awakeObjects(&window);
    };
    EXPECT_DEATH(wake(0), "ResizeSetting couldn't find a PopUpButton mode instance\\.");
    EXPECT_DEATH(wake(1), "ResizeSetting couldn't find a NumericSetting scale instance\\.");
    EXPECT_DEATH(wake(2), "ResizeSetting couldn't find a NSTextField width instance\\.");
    EXPECT_DEATH(wake(3), "ResizeSetting couldn't find a NSTextField height instance\\.");
}

TEST(ResizeSettingSide, WholeNumbersInBoundsOnly)
{
    EXPECT_EQ(ResizeSetting::side("50"), 50);
    EXPECT_EQ(ResizeSetting::side("-50"), std::nullopt);
    EXPECT_EQ(ResizeSetting::side("640\n"), std::nullopt);
    EXPECT_EQ(ResizeSetting::side(""), std::nullopt);
    EXPECT_EQ(ResizeSetting::side("+"), std::nullopt);
    EXPECT_EQ(ResizeSetting::integerText(-0.9), "0");
    EXPECT_EQ(ResizeSetting::integerText(-9223372036854775808.0), "-9223372036854775808");
    EXPECT_EQ(ResizeSetting::integerText(9223372036854775808.0), "");
}

}}
}
