#include "Tavro/UI/View/Setting/View.Setting.Boolean.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Length.hpp"
#include "Tavro/UI/View/Setting/View.Setting.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Sturdel/Stored.hpp"
#include "Support/DoubleClick.hpp"
#include "Support/WidgetApplication.hpp"

#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using sturdel::Mutable;
using sturdel::MutableDefaulting;

template<class Value>
std::shared_ptr<MutableDefaulting<Value>> defaulting(Value defaultValue, std::optional<Value> stored = std::nullopt)
{
    return MutableDefaulting<Value>::make(stored, defaultValue);
}

// A setting control whose value can be absent: an edit is `edit(value)`, which stores
// the value and sends the action as a user's change does.
class TestSetting : public platform::ui::ControlWidget, public SettingControlProtocol<double> {
    Q_OBJECT

public:
    SettingLabel* caption = nullptr;
    std::optional<double> shown;
    int writes = 0;
    SettingLabel* label() const override { return caption; }
    std::optional<double> value() const override { return shown; }
    void setValue(std::optional<double> value) override
    {
        shown = value;
        ++writes;
    }
    void edit(std::optional<double> value)
    {
        shown = value;
        sendAction(action(), target());
    }
};

class SettingLabelTest : public support::WidgetTest { };
class SettingControlTest : public support::WidgetTest { };
class BooleanSettingTest : public support::WidgetTest { };
class LengthTextFieldTest : public support::WidgetTest { };

TEST_F(SettingLabelTest, TheLabelsToolTipTellsTheDefaults)
{
    struct Case {
        const char* name;
        std::function<void(SettingLabel&)> bind;
        std::optional<QString> designed;
        QString expected;
    };
    std::vector<Case> cases {
        { "a double", [](SettingLabel& l) { l.bind(defaulting(17.5)); }, {}, "Default is 17.5. Double-click to reset." },
        { "infinity", [](SettingLabel& l) { l.bind(defaulting(std::numeric_limits<double>::infinity())); }, {}, "Default is ∞. Double-click to reset." },
        { "five Booleans",
            [](SettingLabel& l) {
                l.bind(std::vector { defaulting(true), defaulting(true), defaulting(true), defaulting(false), defaulting(false) });
            },
            {}, "Defaults are on, on, on, off and off. Double-click to reset." },
        { "two integers", [](SettingLabel& l) { l.bind(std::vector { defaulting<std::int64_t>(2), defaulting<std::int64_t>(3) }); }, {},
            "Defaults are 2 and 3. Double-click to reset." },
        { "a text", [](SettingLabel& l) { l.bind(defaulting(QString("Desktop"))); }, {}, "Default is Desktop. Double-click to reset." },
        { "no description", [](SettingLabel& l) { l.bind(internal::Clearable::make([] { })); }, QString("Frames per second"),
            "Frames per second Double-click to reset." },
        { "an empty designed tip", [](SettingLabel& l) { l.bind(defaulting(1.0)); }, QString(""), " Default is 1.0. Double-click to reset." },
    };
    for (const auto& c : cases) {
        SettingLabel label;
        if (c.designed)
            label.setToolTip(*c.designed);
        c.bind(label);
        EXPECT_EQ(label.toolTip(), c.expected) << c.name;
    }
}

TEST_F(SettingLabelTest, ASceneTipIsKeptAndAToolTipSetLaterIsComposed)
{
    SettingLabel label;
    label.setToolTip("Speed");
    label.awakeFromNib();
    EXPECT_EQ(label.toolTip(), "Speed") << "nothing bound";
    label.bind(defaulting(2.0));
    EXPECT_EQ(label.toolTip(), "Speed Default is 2.0. Double-click to reset.");
    label.setToolTip("Playback speed");
    EXPECT_EQ(label.toolTip(), "Playback speed Default is 2.0. Double-click to reset.");
    EXPECT_EQ(label.originalToolTip(), QString("Playback speed"));

    label.bind(SettingLabel::Clearables {});
    EXPECT_EQ(label.toolTip(), "Playback speed") << "an empty list restores the designed tip";
}

TEST_F(SettingLabelTest, ADoubleClickClearsEachBoundValueOnce)
{
    SettingLabel label;
    label.resize(100, 20);
    int first = 0, second = 0, earlier = 0;
    label.bind(internal::Clearable::make([&] { ++earlier; }));
    label.bind({ internal::Clearable::make([&] { ++first; }), internal::Clearable::make([&] { ++second; }) });
    support::doubleClick(&label);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(earlier, 0) << "a bind replaces";
    // A triple click: the double click, then one more press.
    support::doubleClick(&label);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(first, 2);

    label.bind(SettingLabel::Clearables {});
    support::doubleClick(&label);
    EXPECT_EQ(first, 2) << "inert without values";
}

TEST_F(SettingControlTest, AnEditWithoutValueWritesByTheKindOfBoundValue)
{
    // Each bound value counts its writes through an observer.
    {
        TestSetting control;
        auto stored = sturdel::Stored<std::optional<double>>::make(4.0);
        std::vector<std::optional<double>> written;
        stored->observe([&](const std::optional<double>& v) { written.push_back(v); });
        auto binding = control.bind(std::static_pointer_cast<Mutable<std::optional<double>>>(stored));
        EXPECT_EQ(control.shown, 4.0);
        EXPECT_TRUE(written.empty()) << "binding writes nothing back";
        control.edit(6.0);
        control.edit(std::nullopt);
        EXPECT_EQ(written, (std::vector<std::optional<double>> { 6.0, std::nullopt }));
    }
    {
        TestSetting control;
        auto bound = defaulting(17.5);
        std::vector<double> written;
        bound->observe([&](double v) { written.push_back(v); });
        auto binding = control.bind(bound);
        EXPECT_EQ(control.shown, 17.5) << "an empty source shows the default";
        control.edit(std::nullopt);
        EXPECT_EQ(bound->unwrapped(), 17.5) << "the default is stored as a present value";
        EXPECT_EQ(written, std::vector<double> { 17.5 });
    }
    {
        TestSetting control;
        auto stored = sturdel::Stored<double>::make(3.0);
        std::vector<double> written;
        stored->observe([&](double v) { written.push_back(v); });
        auto binding = control.bind(std::static_pointer_cast<Mutable<double>>(stored));
        control.edit(std::nullopt);
        EXPECT_TRUE(written.empty()) << "nothing is written";
        control.edit(5.0);
        EXPECT_EQ(written, std::vector<double> { 5.0 });
    }
}

TEST_F(SettingControlTest, BindingsFollowCodeWritesEndWhenDisposedAndSurviveADeletedControl)
{
    auto bound = defaulting(1.0);
    TestSetting a, b;
    SettingLabel caption;
    a.caption = &caption;
    auto bindingA = a.bind(bound);
    auto bindingB = b.bind(bound);
    int sends = 0;
    bindle::didSendAction(a).observeValues([&](platform::reactive::Unit) { ++sends; });
    bound->set(3.0);
    EXPECT_EQ(a.shown, 3.0);
    EXPECT_EQ(sends, 0) << "a code write sends no action";
    a.edit(8.0);
    EXPECT_EQ(b.shown, 8.0) << "two controls on one value follow each other";

    bindingA->dispose();
    a.edit(9.0);
    EXPECT_EQ(bound->get(), 8.0);
    bound->set(2.0);
    EXPECT_EQ(a.shown, 9.0) << "the value's change no longer reaches it";
    support::doubleClick(&caption);
    EXPECT_EQ(bound->unwrapped(), std::nullopt) << "the label still resets";

    {
        auto doomed = std::make_unique<TestSetting>();
        auto binding = doomed->bind(bound);
        doomed.reset();
        bound->set(5.0);
    }
    EXPECT_EQ(b.shown, 5.0);
}

TEST_F(BooleanSettingTest, TheBooleanSettingShowsTheDefaultAndStoresClicks)
{
    auto bound = defaulting(true);
    QWidget pane;
    auto* column = new QVBoxLayout(&pane);
    auto* caption = new SettingLabel(&pane);
    auto* box = new BooleanSetting(&pane);
    column->addWidget(caption);
    column->addWidget(box);
    box->labelOutlet.connect(caption);
    platform::ui::awakeObjects(&pane);
    pane.show();
    auto binding = box->bind(bound);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(caption->toolTip(), "Default is on. Double-click to reset.");
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(bound->unwrapped(), false);
    support::doubleClick(caption);
    EXPECT_TRUE(bound->get());
    EXPECT_TRUE(box->isChecked());

    box->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(box->value(), false);
    box->setValue(std::nullopt);
    EXPECT_FALSE(box->isChecked());

    box->hide();
    EXPECT_TRUE(caption->isHidden());
    box->show();
    EXPECT_FALSE(caption->isHidden());
}

TEST_F(LengthTextFieldTest, ALengthFieldColoursItsLabelOnEveryEnabledWrite)
{
    QWidget pane;
    auto* caption = new QLabel("Width", &pane);
    auto* field = new LengthTextField(&pane);
    field->label.connect(caption);
    auto colour = [&] { return caption->palette().color(QPalette::WindowText); };
    auto appearance = platform::ui::effectiveAppearance(caption);
    field->setEnabled(false);
    EXPECT_EQ(colour(), platform::ui::systemColor(platform::ui::SystemColor::tertiaryLabel, appearance));
    field->setEnabled(true);
    EXPECT_EQ(colour(), platform::ui::systemColor(platform::ui::SystemColor::secondaryLabel, appearance));
    auto colors = caption->palette();
    colors.setColor(QPalette::WindowText, Qt::red);
    caption->setPalette(colors);
    field->setEnabled(true);
    EXPECT_EQ(colour(), platform::ui::systemColor(platform::ui::SystemColor::secondaryLabel, appearance)) << "the same state again";

    QRect bounds(10, 0, 100, 20);
    EXPECT_EQ(LengthTextFieldCell::drawingRect(bounds, ControlSize::regular).left(), 5);
    EXPECT_EQ(LengthTextFieldCell::drawingRect(bounds, ControlSize::small).left(), 6);
    EXPECT_EQ(LengthTextFieldCell::drawingRect(bounds, ControlSize::mini), bounds);
    EXPECT_EQ(LengthTextFieldCell::drawingRect(bounds, ControlSize::large), bounds);
    EXPECT_EQ(field->textMargins().left(), -5);
}

TEST_F(SettingControlTest, TheReactiveValueChangesOnActionsOnly)
{
    auto control = std::make_unique<TestSetting>();
    auto property = reactiveValue(*control);
    std::vector<std::optional<double>> changes;
    property->signal().observeValues([&](const std::optional<double>& value) { changes.push_back(value); });
    property->setValue(2.0);
    EXPECT_EQ(control->shown, 2.0);
    EXPECT_TRUE(changes.empty());
    control->edit(4.0);
    EXPECT_EQ(changes, (std::vector<std::optional<double>> { 4.0 }));
    control.reset();
    EXPECT_EQ(property->value(), std::nullopt);
}

}}
}

#include "SettingTest.moc"
