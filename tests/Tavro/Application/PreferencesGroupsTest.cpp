#include "Tavro/Application/Preferences.hpp"

#include "PreferencesTestSupport.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::PropertyList;
using platform::foundation::UserDefaults;
using tavro::Preferences;

constexpr double infinity = std::numeric_limits<double>::infinity();

using PreferencesGroups = tavro::test::PreferencesTest;

// One row of the table: a member's key, the value it reads, and the value it should read.
struct Row {
    std::string key;
    std::function<bool()> readsExpected;
    std::function<std::string()> describe;
};

template<typename Member, typename Expected>
Row row(const Member& member, Expected expected)
{
    auto read = [member] { return member->get(); };
    std::string key;
    if constexpr (requires { member->key(); })
        key = member->key();
    return Row {
        key,
        [read, expected] { return read() == expected; },
        [key] { return key; },
    };
}

template<typename Member>
Row absent(const Member& member)
{
    return Row {
        member->key(),
        [member] { return !member->get().has_value(); },
        [member] { return member->key(); },
    };
}

TEST_F(PreferencesGroups, EmptyDefaultsReadTheDefaultOfEveryMember)
{
    auto const& general = Preferences::general();
    auto const& capture = Preferences::capture();
    auto const& exporting = Preferences::exportGroup();
    auto const& hotkey = Preferences::hotkey();
    auto const& selector = Preferences::selector();
    auto const& ui = Preferences::ui();
    auto const& update = Preferences::update();
    using harkline::KeyboardHotkey;

    std::vector<Row> const rows = {
        absent(general.outputDirectoryBookmark),
        absent(general.outputDirectoryPath),
        row(general.shareCrashAndUsageData, true),
        row(general.showWatermark, false),
        row(capture.countdown, 0.0),
        row(capture.cursor, true),
        row(capture.mouseInteractions, true),
        row(capture.keyboardInteractions, true),
        row(capture.windowShadow, false),
        row(capture.desktopBackground, false),
        row(capture.duration, infinity),
        absent(exporting.sizeOnlyHiDPI),
        absent(exporting.sizeScale),
        absent(exporting.sizeWidth),
        absent(exporting.sizeHeight),
        row(exporting.paletteColorCount, std::int64_t(192)),
        row(exporting.paletteIsGlobal, true),
        row(exporting.ditherAlgorithm, std::optional(media::Dither::bayer)),
        row(exporting.ditherBayerScale, std::int64_t(3)),
        row(exporting.frameRate, 17.5),
        row(exporting.speedMultiplier, 1.0),
        row(exporting.repeatCount, infinity),
        row(exporting.repeatPause, 1.0),
        row(hotkey.toggleAreaSelection, std::optional(KeyboardHotkey(22 | 768 << 16))),
        row(hotkey.toggleWindowSelection, std::optional(KeyboardHotkey(26 | 768 << 16))),
        row(hotkey.stopRecording, std::optional(KeyboardHotkey(16777269))),
        absent(selector.aspect),
        absent(selector.frameLocal),
        absent(selector.frameGlobal),
        absent(selector.screen),
        row(ui.disableCopyToPasteboardTip, false),
        row(ui.disableSelectionShortcutTip, false),
        row(ui.disableRecordingShortcutTip, false),
        row(ui.didWelcome, false),
        absent(ui.lastPreferenceTab),
        row(update.includePreReleases, false),
    };
    for (auto const& entry : rows)
        EXPECT_TRUE(entry.readsExpected()) << entry.describe();
    // Reading wrote nothing.
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
}

TEST_F(PreferencesGroups, MembersUseTheirKeys)
{
    struct Case {
        std::string actual;
        const char* expected;
    };
    auto const& exporting = Preferences::exportGroup();
    auto const& selector = Preferences::selector();
    Case const cases[] = {
        { Preferences::general().outputDirectoryPath->key(), "General.OutputDirectory.Path" },
        { Preferences::general().outputDirectoryBookmark->key(), "General.OutputDirectory.Bookmark" },
        { Preferences::hotkey().toggleAreaSelection->key(), "Hotkey.ToggleSelection.Area" },
        { Preferences::hotkey().toggleWindowSelection->key(), "Hotkey.ToggleSelection.Window" },
        { Preferences::hotkey().stopRecording->key(), "Hotkey.StopRecording" },
        { exporting.sizeOnlyHiDPI->key(), "Export.Size.Scale.OnlyHiDPI" },
        { exporting.sizeScale->key(), "Export.Size.Scale" },
        { exporting.sizeWidth->key(), "Export.Size.Width" },
        { exporting.sizeHeight->key(), "Export.Size.Height" },
        { exporting.ditherAlgorithm->key(), "Export.GIF.Dither" },
        { selector.aspect->key(), "Selection.Aspect" },
        { selector.frameLocal->key(), "Selection.Frame.Local" },
        { selector.frameGlobal->key(), "Selection.Frame.Global" },
        { selector.screen->key(), "Selection.Screen" },
        { Preferences::ui().lastPreferenceTab->key(), "UI.Preference.LastTab" },
    };
    for (auto const& entry : cases)
        EXPECT_EQ(entry.actual, entry.expected);

    // The defaulting members are checked through the keys they write.
    struct Written {
        std::function<void()> write;
        const char* key;
    };
    auto const& capture = Preferences::capture();
    auto const& ui = Preferences::ui();
    Written const writes[] = {
        { [] { Preferences::general().shareCrashAndUsageData->set(false); }, "General.ShareCrashAndUsageData" },
        { [] { Preferences::general().showWatermark->set(true); }, "General.ShowWatermark" },
        { [&] { capture.countdown->set(3.0); }, "Capture.Countdown" },
        { [&] { capture.cursor->set(false); }, "Capture.Cursor" },
        { [&] { capture.mouseInteractions->set(false); }, "Capture.Interaction.Mouse" },
        { [&] { capture.keyboardInteractions->set(false); }, "Capture.Interaction.Keyboard" },
        { [&] { capture.windowShadow->set(true); }, "Capture.WindowShadow" },
        { [&] { capture.desktopBackground->set(true); }, "Capture.DesktopBackground" },
        { [&] { capture.duration->set(60.0); }, "Capture.Duration" },
        { [&] { exporting.paletteColorCount->set(64); }, "Export.GIF.ColorCount" },
        { [&] { exporting.paletteIsGlobal->set(false); }, "Export.GIF.Palette.Global" },
        { [&] { exporting.ditherBayerScale->set(5); }, "Export.GIF.BayerScale" },
        { [&] { exporting.frameRate->set(30.0); }, "Export.GIF.FrameRate" },
        { [&] { exporting.speedMultiplier->set(2.0); }, "Export.GIF.SpeedMultiplier" },
        { [&] { exporting.repeatCount->set(3.0); }, "Export.GIF.RepeatCount" },
        { [&] { exporting.repeatPause->set(0.5); }, "Export.GIF.RepeatPause" },
        { [&] { ui.disableCopyToPasteboardTip->set(true); }, "UI.Tip.Disable.CopyToPasteboard" },
        { [&] { ui.disableSelectionShortcutTip->set(true); }, "UI.Tip.Disable.SelectionShortcut" },
        { [&] { ui.disableRecordingShortcutTip->set(true); }, "UI.Tip.Disable.RecordingShortcut" },
        { [&] { ui.didWelcome->set(true); }, "UI.DidWelcome" },
        { [] { Preferences::update().includePreReleases->set(true); }, "Update.IncludePreReleases" },
    };
    for (auto const& entry : writes) {
        SCOPED_TRACE(entry.key);
        entry.write();
        EXPECT_TRUE(defaults->object(entry.key).has_value());
        auto const stored = defaults->dictionaryRepresentation();
        EXPECT_EQ(stored.size(), 1u);
        defaults->removeObject(entry.key);
    }
}

TEST_F(PreferencesGroups, NilRestoresTheDefaultHotkey)
{
    auto const& area = Preferences::hotkey().toggleAreaSelection;
    area->set(harkline::KeyboardHotkey(23 | 256 << 16));
    EXPECT_EQ(defaults->object("Hotkey.ToggleSelection.Area"), PropertyList(std::int64_t(23 | 256 << 16)));
    area->set(std::nullopt);
    EXPECT_EQ(defaults->object("Hotkey.ToggleSelection.Area"), std::nullopt);
    EXPECT_EQ(area->get(), harkline::KeyboardHotkey(Preferences::areaSelectionHotkey));
}

TEST_F(PreferencesGroups, NoDitheringIsStoredAndSurvivesTheInitialValue)
{
    auto const& dither = Preferences::exportGroup().ditherAlgorithm;
    dither->set(std::nullopt);
    EXPECT_EQ(defaults->object("Export.GIF.Dither"), PropertyList("none"));
    EXPECT_EQ(dither->get(), std::nullopt);
    dither->set(media::Dither::sierraLite);
    EXPECT_EQ(defaults->object("Export.GIF.Dither"), PropertyList("sierraLite"));
    // Only an absent key reads the initial "bayer".
    defaults->set("Export.GIF.Dither", PropertyList(std::int64_t(3)));
    EXPECT_EQ(dither->get(), std::nullopt);
}

TEST_F(PreferencesGroups, StoredValueOfAnotherTypeReadsTheDefault)
{
    defaults->set("Capture.Cursor", PropertyList("yes"));
    EXPECT_EQ(Preferences::capture().cursor->get(), true);
    defaults->set("Capture.WindowShadow", PropertyList("yes"));
    EXPECT_EQ(Preferences::capture().windowShadow->get(), false);
}

TEST_F(PreferencesGroups, ClearingRemovesTheKeyAndReadsTheDefaultAgain)
{
    auto const& share = Preferences::general().shareCrashAndUsageData;
    share->set(false);
    EXPECT_EQ(defaults->object("General.ShareCrashAndUsageData"), PropertyList(false));
    EXPECT_EQ(share->get(), false);
    share->setUnwrapped(std::nullopt);
    EXPECT_EQ(defaults->object("General.ShareCrashAndUsageData"), std::nullopt);
    EXPECT_EQ(share->get(), true);
}

TEST_F(PreferencesGroups, ObserversHearWritesMadeThroughAnyMemberOfTheirKey)
{
    std::vector<double> heard;
    auto observation = Preferences::exportGroup().frameRate->observe([&](double value) { heard.push_back(value); });
    internal::Preferences::preference<double>("Export.GIF.FrameRate")->set(12.0);
    Preferences::exportGroup().frameRate->setUnwrapped(std::nullopt);
    EXPECT_EQ(heard, (std::vector<double> { 12.0, 17.5 }));
    observation->dispose();
}

TEST_F(PreferencesGroups, InfiniteDurationSurvivesTheDefaultsFile)
{
    Preferences::capture().duration->set(infinity);
    Preferences::exportGroup().repeatCount->set(infinity);
    ASSERT_TRUE(defaults->synchronize());
    auto const reread = UserDefaults::make(defaults->file());
    internal::Preferences::setShared(internal::Preferences::make(reread));
    EXPECT_TRUE(reread->object("Capture.Duration").has_value());
    EXPECT_EQ(Preferences::capture().duration->get(), infinity);
    EXPECT_EQ(Preferences::exportGroup().repeatCount->get(), infinity);
}

TEST_F(PreferencesGroups, GroupsAreMadeOnceForAllThreads)
{
    constexpr int threadCount = 8;
    std::vector<const Preferences::Export*> seen(threadCount);
    std::vector<const void*> members(threadCount);
    {
        std::vector<std::jthread> threads;
        for (int index = 0; index < threadCount; ++index) {
            threads.emplace_back([&, index] {
                auto const& group = Preferences::exportGroup();
                seen[index] = &group;
                members[index] = group.ditherAlgorithm.get();
            });
        }
    }
    for (int index = 1; index < threadCount; ++index) {
        EXPECT_EQ(seen[index], seen[0]);
        EXPECT_EQ(members[index], members[0]);
    }
    // A copy of a group shares its members.
    Preferences::Export const copy = Preferences::exportGroup();
    EXPECT_EQ(copy.frameRate, Preferences::exportGroup().frameRate);
}

}}
