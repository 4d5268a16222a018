// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Tavro/UI/View/Document/View.Document.Preference.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/TextField.hpp"
#include "Support/DoubleClick.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Application/PreferencesTestSupport.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Dither.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Palette.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Resize.hpp"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
constexpr double infinity = std::numeric_limits<double>::infinity();

using Model = DocumentPreferenceViewModel;
using SourceInfo = DocumentPreferenceViewModel::SourceInfo;

class DocumentPreferenceViewControllerTest : public test::PreferencesTest {
protected:
    DocumentPreferenceViewControllerTest() { support::WidgetApplication::application(); }

    void SetUp() override
    {
        test::PreferencesTest::SetUp();
        registerStoryboards();
        controller = construct<DocumentPreferenceViewController>();
        platform::ui::Application::shared().setBeepHook([this] { ++beeps; });
    }

    void TearDown() override
    {
        platform::ui::Application::shared().setBeepHook(nullptr);
        if (controller && controller->isViewLoaded())
            controller->view()->close();
        controller.reset();
        test::PreferencesTest::TearDown();
    }

    static std::shared_ptr<Model> modelOf(std::optional<SourceInfo> source)
    {
        return Model::make(source, 10, 1, std::nullopt);
    }

    void show()
    {
        auto* view = controller->view();
        view->show();
        QApplication::setActiveWindow(view);
        ASSERT_TRUE(support::pumpUntil([&] { return view->isActiveWindow(); }, 60s));
    }

    // Replaces the whole text of the setting's field in one user edit (as an input
    // method commits it), then moves the focus to `next`'s field, which ends the edit.
    void enter(NumericSetting& setting, const QString& text, NumericSetting& next)
    {
        auto* field = setting.textField();
        field->setFocus();
        ASSERT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, 60s));
        field->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
        next.textField()->setFocus();
        ASSERT_TRUE(support::pumpUntil([&] { return next.textField()->hasFocus(); }, 60s));
    }

    std::shared_ptr<DocumentPreferenceViewController> controller;
    int beeps = 0;
};

TEST_F(DocumentPreferenceViewControllerTest, TheSceneConnectsEveryOutletAndDescribesNothingWithoutAModel)
{
    EXPECT_TRUE(controller->sourceInfoTextField);
    EXPECT_TRUE(controller->frameRateSetting);
    EXPECT_TRUE(controller->speedMultiplierSetting);
    EXPECT_TRUE(controller->repeatCountSetting);
    EXPECT_TRUE(controller->repeatPauseSetting);
    EXPECT_TRUE(controller->resizeSetting);
    EXPECT_TRUE(controller->paletteSetting);
    EXPECT_TRUE(controller->ditherSetting);
    EXPECT_EQ(controller->sourceInfoTextField->placeholderString(), "%@ s · %@ fps · %@ × %@ px");
    EXPECT_EQ(controller->model(), nullptr);
    // Nothing without a model, and no step of its own.
    EXPECT_TRUE(controller->tryToPerform(QStringLiteral("restore:"), nullptr));
    EXPECT_EQ(controller->model(), nullptr);
    EXPECT_EQ(controller->paletteSetting->colorCountSetting()->stepper()->increment(), 16);
}

TEST_F(DocumentPreferenceViewControllerTest, TheDescriptionFollowsEachModel)
{
    struct Row {
        std::string name;
        std::shared_ptr<Model> model;
        std::optional<QString> placeholder;
        QString text;
        std::optional<petrin::Size> placeholderSize;
    };
    auto const size = studio::Size(640, 360, 2.0);
    const std::vector<Row> rows {
        { "a source", modelOf(SourceInfo::make(2.45, 17.5, 1, size)), std::nullopt, "2.5 s · 17.5 fps · 1280 × 720 px", petrin::Size { 1280, 720 } },
        { "no model", nullptr, std::nullopt, "-- s · -- fps · -- × -- px", std::nullopt },
        { "whole seconds", modelOf(SourceInfo::make(3, 30, 1, size)), std::nullopt, "3.0 s · 30.0 fps · 1280 × 720 px", petrin::Size { 1280, 720 } },
        { "no source", modelOf(std::nullopt), std::nullopt, "-- s · -- fps · -- × -- px", std::nullopt },
        { "halves away from zero", modelOf(SourceInfo::make(2.25, 12.35, 1, studio::Size(100.7, 50.2, 1.5))), std::nullopt,
            "2.3 s · 12.4 fps · 151 × 75 px", petrin::Size { 100.7 * 1.5, 50.2 * 1.5 } },
        { "placeholders by position", modelOf(SourceInfo::make(1, 10, 1, size)), "%2$@/%1$@ %d", "10.0/1.0 %d", petrin::Size { 1280, 720 } },
        { "no placeholder", modelOf(SourceInfo::make(1, 10, 1, size)), "", "", petrin::Size { 1280, 720 } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.placeholder)
            controller->sourceInfoTextField->setPlaceholderString(*row.placeholder);
        controller->setModel(row.model);
        EXPECT_EQ(controller->sourceInfoTextField->text(), row.text);
        EXPECT_EQ(controller->resizeSetting->placeholderSize(), row.placeholderSize);
    }
}

// While the popover is open the line tells what the typed frame rate and speed will
// make of the document: a faster speed shortens it.
TEST_F(DocumentPreferenceViewControllerTest, TheDescriptionFollowsTheFrameRateAndSpeedWhileOpen)
{
    auto model = modelOf(SourceInfo::make(4, 10, 1, studio::Size(640, 360, 1.0)));
    controller->setModel(model);
    show();
    auto& frameRate = controller->frameRateSetting.need();
    auto& speed = controller->speedMultiplierSetting.need();
    EXPECT_EQ(controller->sourceInfoTextField->text(), "4.0 s · 10.0 fps · 640 × 360 px");
    enter(speed, "2", frameRate);
    EXPECT_EQ(controller->sourceInfoTextField->text(), "2.0 s · 10.0 fps · 640 × 360 px");
    enter(frameRate, "5", speed);
    EXPECT_EQ(controller->sourceInfoTextField->text(), "2.0 s · 5.0 fps · 640 × 360 px");
    model->speedMultiplier->set(1);
    model->frameRate->set(10);
    EXPECT_EQ(controller->sourceInfoTextField->text(), "4.0 s · 10.0 fps · 640 × 360 px");
    // A replaced model no longer writes the line.
    auto next = modelOf(SourceInfo::make(3, 10, 1, studio::Size(640, 360, 1.0)));
    controller->setModel(next);
    model->speedMultiplier->set(4);
    EXPECT_EQ(controller->sourceInfoTextField->text(), "3.0 s · 10.0 fps · 640 × 360 px");
}

TEST_F(DocumentPreferenceViewControllerTest, OnlyObjectPlaceholdersAreFilled)
{
    const QStringList arguments { "a", "b", "c", "d" };
    struct Row {
        QString format;
        QString text;
    };
    for (const auto& [format, text] : std::vector<Row> {
             { "%@-%@-%@-%@", "a-b-c-d" },
             { "%4$@%3$@%2$@%1$@", "dcba" },
             { "%@ %@ %@ %@ %@", "a b c d %@" },
             { "%5$@ %0$@ %99999999999999999999$@", "%5$@ %0$@ %99999999999999999999$@" },
             { "100% %s %d %n %%@ %1$s %", "100% %s %d %n %%@ %1$s %" },
             { "%@%%", "a%%" },
             { "%", "%" },
         }) {
        EXPECT_EQ(DocumentPreferenceViewController::fillPlaceholders(format, arguments), text) << format.toStdString();
    }
}

TEST_F(DocumentPreferenceViewControllerTest, TheControlsEditTheModelWithinTheirBounds)
{
    auto model = modelOf(SourceInfo::make(1, 10, 1, studio::Size(640, 360, 1.0)));
    controller->setModel(model);
    show();
    auto& frameRate = controller->frameRateSetting.need();
    auto& speed = controller->speedMultiplierSetting.need();
    auto& repeat = controller->repeatCountSetting.need();
    auto& pause = controller->repeatPauseSetting.need();
    // Two decimals at most for the speed; whole numbers show whole, as the control
    // shows them everywhere.
    struct Row {
        NumericSetting& setting;
        QString typed;
        std::optional<double> accepted; // none: refused with a beep, the model unchanged
        QString shown;
    };
    const std::vector<Row> rows {
        { speed, "0.05", std::nullopt, "1" },
        { speed, "12", std::nullopt, "1" },
        { speed, "0.1", 0.1, "0.1" },
        { speed, "10", 10, "10" },
        { speed, "1.25", 1.25, "1.25" },
        { speed, "1.234", 1.234, "1.23" },
        { speed, "2", 2, "2" },
        { frameRate, "0.5", std::nullopt, "10" },
        { frameRate, "1", 1, "1" },
        { repeat, "0", 0, "0" },
        { repeat, "∞", infinity, "∞" },
        { repeat, "-1", std::nullopt, "∞" },
        { pause, "-0.5", std::nullopt, "1" },
        { pause, "0", 0, "0" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting.objectName().toStdString() + " " + row.typed.toStdString());
        auto const values = std::vector { model->frameRate->get(), model->speedMultiplier->get(), model->repeatCount->get(), model->repeatPause->get() };
        auto const before = beeps;
        enter(row.setting, row.typed, &row.setting == &frameRate ? speed : frameRate);
        EXPECT_EQ(beeps - before, row.accepted ? 0 : 1);
        EXPECT_EQ(row.setting.textField()->text(), row.shown);
        if (row.accepted) {
            EXPECT_EQ(row.setting.value(), row.accepted);
        } else {
            EXPECT_EQ(values,
                (std::vector { model->frameRate->get(), model->speedMultiplier->get(), model->repeatCount->get(), model->repeatPause->get() }));
        }
    }
    EXPECT_EQ(model->speedMultiplier->get(), 2);
    EXPECT_EQ(model->frameRate->get(), 1);
    EXPECT_EQ(model->repeatCount->get(), infinity);
    EXPECT_EQ(model->repeatPause->get(), 0);
}

TEST_F(DocumentPreferenceViewControllerTest, EachLabelClearsItsValueAndOnlyTheLatestModelIsEdited)
{
    auto const& preferences = Preferences::exportGroup();
    preferences.frameRate->set(12);
    preferences.sizeMode->set(persist::Setting::Resize::Mode::fit);
    preferences.sizeWidth->set(320.0);
    auto first = modelOf(std::nullopt);
    controller->setModel(first);
    show();
    first->restore();
    EXPECT_EQ(controller->frameRateSetting->value(), 12) << "the controls follow at once";
    ASSERT_TRUE(controller->resizeSetting->value());
    EXPECT_EQ(controller->resizeSetting->value()->width, 320.0);

    support::doubleClick(controller->frameRateSetting->label());
    EXPECT_EQ(first->frameRate->get(), 17.5);
    EXPECT_EQ(controller->frameRateSetting->textField()->text(), "17.5");
    support::doubleClick(controller->resizeSetting->label());
    EXPECT_EQ(first->resize->get(), std::nullopt);
    support::doubleClick(controller->ditherSetting->algorithmLabel.get());
    EXPECT_EQ(first->dither->get(), std::nullopt);
    support::doubleClick(controller->repeatPauseSetting->label());
    EXPECT_EQ(first->repeatPause->unwrapped(), std::nullopt);

    auto second = modelOf(std::nullopt);
    controller->setModel(second);
    EXPECT_EQ(controller->frameRateSetting->value(), 10);
    enter(controller->speedMultiplierSetting.need(), "3", controller->frameRateSetting.need());
    EXPECT_EQ(second->speedMultiplier->get(), 3);
    EXPECT_EQ(first->speedMultiplier->get(), 1.0);
    // The first model's changes no longer reach the controls.
    first->frameRate->set(50);
    EXPECT_EQ(controller->frameRateSetting->value(), 10);
    ASSERT_TRUE(controller->tryToPerform(QStringLiteral("restore:"), nullptr));
    EXPECT_EQ(second->frameRate->get(), 12);
    EXPECT_EQ(first->frameRate->get(), 50);
}

}}
}
