// The general and export panes of the preference window on a real X server (Xvfb with
// openbox): what they show of the preference store, what real clicks and typing store,
// and what restoring the defaults leaves in the defaults file.
#include "Tavro/UI/View/Preference/View.Preference.Export.hpp"
#include "Tavro/UI/View/Preference/View.Preference.General.hpp"

#include "Internal/Preferences.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/System/LoginItems.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/TextField.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"
#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Boolean.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Dither.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Palette.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Resize.hpp"
#include "Tavro/UI/View/Setting/View.Setting.URL.hpp"
#include "Tavro/UI/View/View.Help.hpp"
#include "PreferencePaneFixture.hpp"
#include "StoredDefaults.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Distribution = shared::Build::Distribution;
constexpr double infinity = std::numeric_limits<double>::infinity();

// MARK: - General

using GeneralPreferencePane = PreferencePaneFixture;

TEST_F(GeneralPreferencePane, RestoreClearsTheFourSwitchesAndKeepsTheFolder)
{
    auto const& general = Preferences::general();
    general.outputDirectoryURL->set(fs::path(folders.path()));
    auto controller = pane<GeneralPreferenceViewController>("GeneralPreferenceViewController");
    ASSERT_TRUE(controller);
    auto window = show(controller);
    controller->setModel(GeneralPreferenceViewModel::make({ Distribution::directDownload, false }));

    // Stored elsewhere: the boxes follow at once.
    general.launchOnStartup->set(true);
    general.shareCrashAndUsageData->set(false);
    general.showWatermark->set(true);
    Preferences::update().includePreReleases->set(true);
    ASSERT_TRUE(autostartEntryExists());
    EXPECT_EQ(controller->launchOnStartupSetting->value(), true);
    EXPECT_EQ(controller->shareCrashAndUsageDataSetting->value(), false);
    EXPECT_EQ(controller->showWatermarkSetting->value(), true);
    EXPECT_EQ(controller->includePreReleasesSetting->value(), true);
    EXPECT_EQ(controller->outputDirectorySetting->value(), QString::fromStdString(folders.path()));

    clickButton(*controller->view(), "restore");
    EXPECT_FALSE(autostartEntryExists()) << "the login item is switched off";
    for (const char* key : { "General.LaunchOnStartup", "General.ShareCrashAndUsageData", "General.ShowWatermark", "Update.IncludePreReleases" })
        EXPECT_EQ(stored(key), "None") << key;
    EXPECT_EQ(stored("General.OutputDirectory.Path"), "'" + folders.path() + "'");
    EXPECT_EQ(controller->launchOnStartupSetting->value(), false);
    EXPECT_EQ(controller->shareCrashAndUsageDataSetting->value(), true);
    EXPECT_EQ(controller->showWatermarkSetting->value(), false);
    EXPECT_EQ(controller->includePreReleasesSetting->value(), false);
    EXPECT_EQ(controller->outputDirectorySetting->value(), QString::fromStdString(folders.path()));
}

TEST_F(GeneralPreferencePane, TheBuildDecidesWhetherThePreReleaseRowShowsAndIsBound)
{
    struct Case {
        const char* screenshot;
        GeneralPreferenceViewModel::BuildFacts build;
        bool rowShown;
        bool preRelease;
    };
    for (const auto& test : { Case { "general-release", { Distribution::appStore, false }, false, false },
             Case { "general-prerelease", { Distribution::directDownload, true }, true, true } }) {
        SCOPED_TRACE(test.screenshot);
        Preferences::update().includePreReleases->set(false);
        auto controller = pane<GeneralPreferenceViewController>("GeneralPreferenceViewController");
        ASSERT_TRUE(controller);
        controller->view();
        controller->setModel(GeneralPreferenceViewModel::make(test.build));
        auto window = show(controller);
        EXPECT_EQ(controller->includePreReleasesLabel->isVisible(), test.rowShown);
        EXPECT_EQ(controller->includePreReleases->isVisible(), test.rowShown);
        EXPECT_EQ(controller->includePreReleasesInstructionProduction->isHidden(), test.preRelease);
        EXPECT_EQ(controller->includePreReleasesInstructionPreRelease->isHidden(), !test.preRelease);
        EXPECT_TRUE(controller->showWatermarkSetting->isEnabled());
        EXPECT_TRUE(controller->showWatermarkLabel->isEnabled());
        EXPECT_EQ(controller->includePreReleasesSetting->isEnabled(), !test.preRelease);
        if (test.preRelease) {
            EXPECT_EQ(controller->includePreReleasesSetting->value(), true) << "on, whatever is stored";
            EXPECT_EQ(controller->includePreReleasesDescription->textColor(), platform::ui::systemColor(platform::ui::SystemColor::tertiaryLabel));
            EXPECT_EQ(stored("Update.IncludePreReleases"), "False");
            Preferences::update().includePreReleases->set(true);
            Preferences::update().includePreReleases->set(false);
            EXPECT_EQ(controller->includePreReleasesSetting->value(), true) << "unbound";
        } else {
            EXPECT_EQ(controller->includePreReleasesSetting->value(), false);
            Preferences::update().includePreReleases->set(true);
            EXPECT_EQ(controller->includePreReleasesSetting->value(), true) << "still bound while hidden";
            controller->includePreReleasesSetting->click();
            EXPECT_EQ(stored("Update.IncludePreReleases"), "False");
        }
        EXPECT_FALSE(support::writeScreenshot(*window, test.screenshot).isEmpty());
        window->close();
    }
}

TEST_F(GeneralPreferencePane, TheFolderFollowsTheStoreAndAFolderDeletedReadsAsNone)
{
    auto first = fs::path(folders.path()) / "first";
    auto second = fs::path(folders.path()) / "second";
    fs::create_directory(first);
    fs::create_directory(second);
    Preferences::general().outputDirectoryURL->set(first);
    auto controller = pane<GeneralPreferenceViewController>("GeneralPreferenceViewController");
    ASSERT_TRUE(controller);
    auto window = show(controller);
    auto model = controller->model();
    ASSERT_TRUE(model);
    EXPECT_EQ(controller->outputDirectorySetting->url(), QString::fromStdString(first.string()));
    // Chosen elsewhere (the output-folder dialog, say): shown at once.
    Preferences::general().outputDirectoryURL->set(second);
    EXPECT_EQ(controller->outputDirectorySetting->url(), QString::fromStdString(second.string()));
    fs::remove_all(second);
    EXPECT_EQ(model->outputDirectory->get(), std::nullopt);
    // Writing a folder that is not one clears the preference.
    model->outputDirectory->set(QString::fromStdString(second.string()));
    EXPECT_EQ(stored("General.OutputDirectory.Path"), "None");
}

// MARK: - Export

using ExportPreferencePane = PreferencePaneFixture;

TEST_F(ExportPreferencePane, TheNumericFieldsRefuseWhatTheEditorsPopoverRefuses)
{
    auto controller = pane<ExportPreferenceViewController>("ExportPreferenceViewController");
    ASSERT_TRUE(controller);
    auto window = show(controller);
    auto& frameRate = controller->frameRateSetting.need();
    auto& speed = controller->speedMultiplierSetting.need();
    auto& repeat = controller->repeatCountSetting.need();
    auto& pause = controller->repeatPauseSetting.need();
    auto const& group = Preferences::exportGroup();
    struct Row {
        NumericSetting& setting;
        std::shared_ptr<sturdel::MutableDefaulting<double>> stored;
        QString typed;
        std::optional<double> accepted; // none: refused, nothing stored
    };
    const std::vector<Row> rows {
        { speed, group.speedMultiplier, "0.05", std::nullopt },
        { speed, group.speedMultiplier, "12", std::nullopt },
        { speed, group.speedMultiplier, "0.1", 0.1 },
        { speed, group.speedMultiplier, "10", 10 },
        { frameRate, group.frameRate, "0.5", std::nullopt },
        { frameRate, group.frameRate, "1", 1 },
        { repeat, group.repeatCount, "0", 0 },
        { repeat, group.repeatCount, "∞", infinity },
        { pause, group.repeatPause, "0", 0 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting.objectName().toStdString() + " " + row.typed.toStdString());
        auto const before = row.stored->unwrapped();
        type(row.setting, row.typed);
        if (row.accepted)
            EXPECT_EQ(row.stored->unwrapped(), row.accepted);
        else
            EXPECT_EQ(row.stored->unwrapped(), before);
    }
    EXPECT_EQ(group.speedMultiplier->get(), 10);
    EXPECT_EQ(group.frameRate->get(), 1);
    EXPECT_EQ(group.repeatCount->get(), infinity);
    EXPECT_EQ(group.repeatPause->get(), 0);
}

TEST_F(ExportPreferencePane, RestoreLeavesOnlyThePalettesKeysAndTheDefaultsShow)
{
    auto const& group = Preferences::exportGroup();
    group.frameRate->set(30);
    group.speedMultiplier->set(2);
    group.repeatCount->set(3);
    group.repeatPause->set(0.5);
    group.size->set(persist::Setting::Resize { persist::Setting::Resize::Mode::fit, std::nullopt, std::nullopt, 320, 200 });
    group.palette->set(media::Configuration::Palette::make(64, media::Configuration::Palette::Mode::local));
    group.dither->set(persist::Setting::Dither { media::Dither::floydSteinberg, 5 });
    auto controller = pane<ExportPreferenceViewController>("ExportPreferenceViewController");
    ASSERT_TRUE(controller);
    auto window = show(controller);
    EXPECT_EQ(controller->frameRateSetting->value(), 30);
    ASSERT_TRUE(controller->resizeSetting->value());

    clickButton(*controller->view(), "restore");
    for (const char* key : { "Export.GIF.FrameRate", "Export.GIF.SpeedMultiplier", "Export.GIF.RepeatCount", "Export.GIF.RepeatPause", "Export.Size.Mode",
             "Export.Size.Scale.OnlyHiDPI", "Export.Size.Scale", "Export.Size.Width", "Export.Size.Height", "Export.GIF.Dither", "Export.GIF.BayerScale" })
        EXPECT_EQ(stored(key), "None") << key;
    EXPECT_EQ(stored("Export.GIF.ColorCount"), "192");
    EXPECT_EQ(stored("Export.GIF.Palette.Global"), "True");
    EXPECT_EQ(controller->frameRateSetting->value(), 17.5);
    EXPECT_EQ(controller->frameRateSetting->textField()->text(), "17.5");
    EXPECT_EQ(controller->speedMultiplierSetting->value(), 1.0);
    EXPECT_EQ(controller->repeatCountSetting->value(), infinity);
    EXPECT_EQ(controller->repeatPauseSetting->value(), 1.0);
    EXPECT_EQ(controller->resizeSetting->value(), std::nullopt);
    EXPECT_EQ(controller->paletteSetting->value(), media::Configuration::Palette::make(192, media::Configuration::Palette::Mode::global));
    EXPECT_EQ(controller->ditherSetting->value(), (persist::Setting::Dither { media::Dither::bayer, 3 }));
    EXPECT_FALSE(support::writeScreenshot(*window, "export").isEmpty());
}

TEST_F(ExportPreferencePane, TheHelpShowsTheExportTextThenTheTips)
{
    auto controller = pane<ExportPreferenceViewController>("ExportPreferenceViewController");
    ASSERT_TRUE(controller);
    auto window = show(controller);
    clickButton(*controller->view(), "help");
    std::shared_ptr<HelpViewController> help;
    ASSERT_TRUE(support::pumpUntil(
        [&] {
            auto presented = controller->presentedViewControllers();
            help = presented.empty() ? nullptr : std::dynamic_pointer_cast<HelpViewController>(presented[0]);
            return help != nullptr;
        }, 60s));
    auto* markdown = HelpViewController::markdownIn(help->representedObject());
    ASSERT_TRUE(markdown);
    const MarkdownSet expected({ std::make_shared<const Markdown>(Markdown::Case::preferenceExport), std::make_shared<const Markdown>(Markdown::Case::preferenceTips) });
    EXPECT_EQ(markdown->markdown(), expected.markdown());
}

// MARK: - Restart

using PreferenceRestart = PreferencePaneFixture;

// Two runs of a second program on this display with the same configuration folder:
// what the first one's clicks and keys stored, the second one shows and restores away.
TEST_F(PreferenceRestart, WhatOneRunStoresTheNextRunShowsAndItsRestoreRemoves)
{
    ASSERT_TRUE(platform::foundation::UserDefaults::standard()->synchronize());
    EXPECT_EQ(support::run({ TAVRO_PREFERENCE_PROGRAM, "first" }), 0);
    EXPECT_EQ(stored("Export.GIF.FrameRate"), "12.5");
    EXPECT_EQ(stored("General.ShowWatermark"), "True");
    EXPECT_EQ(stored("UI.Preference.LastTab"), "'general'");

    EXPECT_EQ(support::run({ TAVRO_PREFERENCE_PROGRAM, "second" }), 0);
    EXPECT_EQ(stored("Export.GIF.FrameRate"), "None");
    EXPECT_EQ(stored("General.ShowWatermark"), "True");
    auto kept = fs::path(TAVRO_BINARY_DIR) / "test-output" / "TavroDisplayTests" / "PreferenceRestart.Defaults.plist";
    fs::create_directories(kept.parent_path());
    fs::copy_file(platform::foundation::UserDefaults::standard()->file(), kept, fs::copy_options::overwrite_existing);
}

using ShortcutRestart = PreferencePaneFixture;

// Two runs on this display: the hotkey the first one records is stored, and in the
// second works globally until the pane's restore brings the defaults back.
TEST_F(ShortcutRestart, AHotkeyRecordedInOneRunWorksInTheNextUntilRestored)
{
    ASSERT_TRUE(platform::foundation::UserDefaults::standard()->synchronize());
    EXPECT_EQ(support::run({ TAVRO_PREFERENCE_PROGRAM, "shortcut-first" }), 0);
    auto const recorded = stored("Hotkey.ToggleSelection.Area");
    EXPECT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.find_first_not_of("0123456789"), std::string::npos) << recorded << " is an integer";
    EXPECT_NE(recorded, std::to_string(Preferences::areaSelectionHotkey));
    EXPECT_NE(recorded, "0");

    EXPECT_EQ(support::run({ TAVRO_PREFERENCE_PROGRAM, "shortcut-second" }), 0);
    for (const char* key : { "Hotkey.ToggleSelection.Area", "Hotkey.ToggleSelection.Window", "Hotkey.StopRecording" })
        EXPECT_EQ(stored(key), "None") << key;
}

}}
}
