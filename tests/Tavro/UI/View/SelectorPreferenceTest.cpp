// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Tavro/Command/CommandTestSupport.hpp"

#include "Tavro/UI/View/Selector/View.Selector.Preference.hpp"

#include "Internal/Preferences.hpp"
#include "Platform/UI/TextField.hpp"
#include "Support/DoubleClick.hpp"
#include "Support/EventLoop.hpp"
#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Toolset.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Boolean.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/View.Help.hpp"

#include <QTest>

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
constexpr double infinity = std::numeric_limits<double>::infinity();

class ScreenSelectorPreference : public CommandFixture {
protected:
    std::shared_ptr<platform::foundation::UserDefaults> defaults() const { return internal::Preferences::shared()->defaults(); }

    // Every value away from its default.
    static void changeEverything()
    {
        const auto& capture = Preferences::capture();
        const auto& exports = Preferences::exportGroup();
        capture.cursor->set(false);
        capture.mouseInteractions->set(false);
        capture.keyboardInteractions->set(false);
        capture.desktopBackground->set(true);
        capture.windowShadow->set(true);
        capture.countdown->set(3);
        capture.duration->set(30);
        exports.frameRate->set(24);
        exports.speedMultiplier->set(2);
        exports.repeatCount->set(4);
        exports.repeatPause->set(0);
        exports.sizeWidth->set(320.0);
        exports.sizeMode->set(persist::Setting::Resize::Mode::fit);
        exports.palette->set(media::Configuration::Palette { 32, media::Configuration::Palette::Mode::local });
        exports.ditherAlgorithm->set(media::Dither::heckbert);
        exports.ditherBayerScale->set(5);
    }
};

TEST_F(ScreenSelectorPreference, RestoreClearsTheFourteenValuesInOrder)
{
    changeEverything();
    auto controller = construct<ScreenSelectorPreferenceViewController>();
    auto model = controller->model();
    ASSERT_TRUE(model);
    EXPECT_EQ(controller->bindingCount(), 14u);
    // The very value objects of the preference groups, never copies.
    EXPECT_EQ(model->frameRate, Preferences::exportGroup().frameRate);
    EXPECT_EQ(model->countdown, Preferences::capture().countdown);

    std::vector<std::string> seen;
    // The preference values outlive the test: its observers go before `seen` does.
    struct Observations : std::vector<std::shared_ptr<sturdel::Disposable>> {
        ~Observations()
        {
            for (const auto& observation : *this) {
                if (observation)
                    observation->dispose();
            }
        }
    } observations;
    auto watch = [&](auto value, std::string name) {
        observations.push_back(value->observe([&seen, name](const auto&) {
            if (seen.empty() || seen.back() != name)
                seen.push_back(name);
        }));
    };
    watch(model->cursor, "cursor");
    watch(model->mouseInteractions, "mouseInteractions");
    watch(model->keyboardInteractions, "keyboardInteractions");
    watch(model->desktopBackground, "desktopBackground");
    watch(model->windowShadow, "windowShadow");
    watch(model->frameRate, "frameRate");
    watch(model->speedMultiplier, "speedMultiplier");
    watch(model->repeatCount, "repeatCount");
    watch(model->repeatPause, "repeatPause");
    watch(model->resize, "resize");
    watch(model->palette, "palette");
    watch(model->dither, "dither");
    watch(model->countdown, "countdown");
    watch(model->duration, "duration");

    ASSERT_TRUE(controller->tryToPerform(QStringLiteral("restore:"), nullptr));

    EXPECT_EQ(seen, (std::vector<std::string> { "cursor", "mouseInteractions", "keyboardInteractions", "desktopBackground", "windowShadow",
                        "frameRate", "speedMultiplier", "repeatCount", "repeatPause", "resize", "palette", "dither", "countdown", "duration" }));
    const auto& store = *defaults();
    EXPECT_TRUE(model->cursor->get());
    EXPECT_TRUE(model->mouseInteractions->get());
    EXPECT_TRUE(model->keyboardInteractions->get());
    EXPECT_FALSE(model->desktopBackground->get());
    EXPECT_FALSE(model->windowShadow->get());
    EXPECT_EQ(model->countdown->get(), 0);
    EXPECT_EQ(model->duration->get(), infinity);
    EXPECT_EQ(model->frameRate->get(), 17.5);
    EXPECT_EQ(model->speedMultiplier->get(), 1.0);
    EXPECT_EQ(model->repeatCount->get(), infinity);
    EXPECT_EQ(model->repeatPause->get(), 1.0);
    for (const char* key : { "Export.Size.Mode", "Export.Size.Scale.OnlyHiDPI", "Export.Size.Scale", "Export.Size.Width", "Export.Size.Height" })
        EXPECT_EQ(store.object(key), std::nullopt) << key;
    EXPECT_EQ(store.value<std::int64_t>("Export.GIF.ColorCount"), 192);
    EXPECT_EQ(store.value<bool>("Export.GIF.Palette.Global"), true);
    EXPECT_EQ(store.value<std::string>("Export.GIF.Dither"), "none");
    EXPECT_EQ(store.value<std::int64_t>("Export.GIF.BayerScale"), 3);
    // The controls show the restored values at once.
    EXPECT_EQ(controller->frameRateSetting->value(), 17.5);
    EXPECT_TRUE(controller->cursorSetting->isChecked());
}

TEST_F(ScreenSelectorPreference, ADoubleClickOnTheCaptureLabelResetsTheSwitchesOnly)
{
    changeEverything();
    auto controller = construct<ScreenSelectorPreferenceViewController>();
    controller->view()->show();
    support::doubleClick(controller->captureLabel.get());
    const auto& capture = Preferences::capture();
    EXPECT_TRUE(capture.cursor->get());
    EXPECT_TRUE(capture.mouseInteractions->get());
    EXPECT_TRUE(capture.keyboardInteractions->get());
    EXPECT_FALSE(capture.desktopBackground->get());
    EXPECT_FALSE(capture.windowShadow->get());
    EXPECT_EQ(capture.countdown->get(), 3);
    EXPECT_EQ(capture.duration->get(), 30);
    EXPECT_EQ(Preferences::exportGroup().frameRate->get(), 24);
}

TEST_F(ScreenSelectorPreference, EachNumberKeepsToItsBounds)
{
    auto controller = construct<ScreenSelectorPreferenceViewController>();
    struct Row {
        NumericSetting* setting;
        std::vector<double> taken;
        std::vector<double> refused;
    };
    const std::vector<Row> rows {
        { controller->countdownSetting.get(), { 0, 10 }, { 10.5, -1 } },
        { controller->speedMultiplierSetting.get(), { 0.1, 10 }, { 10.01, 0.09 } },
        { controller->repeatCountSetting.get(), { 0, 7, infinity }, { -1 } },
        { controller->durationSetting.get(), { 1, 3600, infinity }, { 0.5 } },
        { controller->frameRateSetting.get(), { 1, 120 }, { 0.5, infinity } },
        { controller->repeatPauseSetting.get(), { 0, 100 }, { -0.5, infinity } },
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(row.setting->validator()) << row.setting->objectName().toStdString();
        for (double value : row.taken)
            EXPECT_TRUE(row.setting->validator()->validate(value)) << value;
        for (double value : row.refused)
            EXPECT_FALSE(row.setting->validator()->validate(value)) << value;
    }
    // Two decimal places at most.
    Preferences::exportGroup().speedMultiplier->set(1.234);
    EXPECT_EQ(controller->speedMultiplierSetting->textField()->text(), "1.23");
    // A write elsewhere shows in the open popover at once.
    Preferences::exportGroup().frameRate->set(24);
    EXPECT_EQ(controller->frameRateSetting->value(), 24);
}

TEST_F(ScreenSelectorPreference, AFrameRateAboveFiftySaysWhatGIFsPlay)
{
    auto controller = construct<ScreenSelectorPreferenceViewController>();
    ASSERT_NE(controller->frameRateNote.get(), nullptr);
    EXPECT_EQ(controller->frameRateNote->text(), "GIFs play at up to 50 fps");
    for (auto [rate, shown] : { std::pair { 24.0, false }, { 50.0, false }, { 50.5, true }, { 60.0, true }, { 17.5, false } }) {
        Preferences::exportGroup().frameRate->set(rate);
        EXPECT_EQ(controller->frameRateNote->isHidden(), !shown) << rate;
    }
}

TEST_F(ScreenSelectorPreference, BuildingItShowsNoWindowOfItsOwn)
{
    // A caption shown before it has a parent is a window of its own on the screen,
    // however briefly.
    struct WindowShows : QObject {
        std::vector<std::string> shown;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                shown.push_back(watched->metaObject()->className());
            return false;
        }
    } shows;
    qApp->installEventFilter(&shows);
    auto controller = construct<ScreenSelectorPreferenceViewController>();
    qApp->removeEventFilter(&shows);
    ASSERT_TRUE(controller->frameRateSetting);
    EXPECT_EQ(shows.shown, std::vector<std::string> {});
}

TEST_F(ScreenSelectorPreference, TheHelpShowsTheThreeTextsInOrderAndNothingHasTheFocus)
{
    auto toolset = construct<ScreenSelectorToolsetWindowController>();
    auto panel = toolset->toolsetViewController();
    panel->setMode(vistrel::ScreenSelection::Mode::area);
    panel->setSelection(vistrel::ScreenSelection::withGlobal(petrin::Rect::make(100, 300, 400, 200), vistrel::Screen::screens()[0]));
    panel->handlePreferenceButtonAction(panel->preferenceButton.get());
    ASSERT_EQ(panel->presentedViewControllers().size(), 1u);
    auto popover = std::dynamic_pointer_cast<ScreenSelectorPreferenceViewController>(panel->presentedViewControllers()[0]);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(support::pumpUntil([&] { return popover->view()->isVisible() && popover->view()->window()->isActiveWindow(); }, 60s));
    support::EventLoop::processPending();
    auto* focused = popover->view()->window()->focusWidget();
    EXPECT_TRUE(focused == nullptr || focused == popover->view()) << focused->metaObject()->className();

    popover->performSegue(QStringLiteral("help"), nullptr);
    ASSERT_EQ(popover->presentedViewControllers().size(), 1u);
    auto help = std::dynamic_pointer_cast<HelpViewController>(popover->presentedViewControllers()[0]);
    ASSERT_TRUE(help);
    const auto object = help->representedObject();
    auto* markdown = HelpViewController::markdownIn(object);
    ASSERT_TRUE(markdown);
    const MarkdownSet expected({ std::make_shared<const Markdown>(Markdown::Case::preferenceCapture),
        std::make_shared<const Markdown>(Markdown::Case::preferenceExport), std::make_shared<const Markdown>(Markdown::Case::preferenceTips) });
    EXPECT_EQ(markdown->markdown(), expected.markdown());
    // The help's popover goes too: left open, it would watch the presses of later tests.
    help->tryToPerform(QStringLiteral("dismissController:"), nullptr);
    EXPECT_TRUE(popover->presentedViewControllers().empty());
    popover->tryToPerform(QStringLiteral("dismissController:"), nullptr);
    EXPECT_TRUE(support::pumpUntil([&] { return panel->presentedViewControllers().empty(); }, 60s));
}

}}
}
