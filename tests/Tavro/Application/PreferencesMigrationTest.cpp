#include "Tavro/Application/Preferences.hpp"

#include "PreferencesTestSupport.hpp"

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::PropertyList;
using tavro::Preferences;

using PreferencesMigration = tavro::test::PreferencesTest;

// The message part of a log line ("<time> [INFO] <message>\n").
std::vector<std::string> infoMessages(const std::vector<std::string>& lines)
{
    std::vector<std::string> messages;
    for (auto const& line : lines) {
        auto const start = line.find(" [INFO] ");
        if (start != std::string::npos)
            messages.push_back(line.substr(start + 8, line.size() - start - 9));
    }
    return messages;
}

TEST_F(PreferencesMigration, OldKeysMoveOrGoWithOneLineEach)
{
    struct Case {
        const char* oldKey;
        PropertyList oldValue;
        const char* newKey;
        const char* message;
    };
    std::vector<Case> const cases = {
        { "Export.Size.Aspect", "fill", "Export.Size.Mode", "Migrating Export.Size.Aspect user preference\u2026" },
        { "Capture.FrameRate", 30.0, nullptr, "Migrating Capture.FrameRate user preference\u2026" },
        { "Export.GIF.PlaybackFrameRate", 12.0, "Export.GIF.FrameRate", "Migrating Export.GIF.PlaybackFrameRate user preference\u2026" },
        { "UI.Tip.Disable.SelectionHotkey", true, "UI.Tip.Disable.SelectionShortcut", "Migrating UI.Tip.Disable.SelectionHotkey user preference\u2026" },
        { "UI.Tip.Disable.RecordingHotkey", false, "UI.Tip.Disable.RecordingShortcut", "Migrating UI.Tip.Disable.RecordingHotkey user preference\u2026" },
        { "Advanced.SkipPrivacyValidation", true, nullptr, "Removing Advanced.SkipPrivacyValidation user preference\u2026" },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.oldKey);
        log.emplace();
        defaults->set(entry.oldKey, entry.oldValue);
        // The old value wins over one already under the new key.
        if (entry.newKey)
            defaults->set(entry.newKey, PropertyList("stale"));
        std::vector<std::string> changes;
        auto observation = internal::Preferences::shared()->changes().observeValues(
            [&](const internal::Preferences::Change& change) { changes.push_back(change.key); });

        Preferences::migrate();

        EXPECT_EQ(defaults->object(entry.oldKey), std::nullopt);
        if (entry.newKey) {
            EXPECT_EQ(defaults->object(entry.newKey), entry.oldValue);
            // The new key is written before the old one is cleared.
            EXPECT_EQ(changes, (std::vector<std::string> { entry.newKey, entry.oldKey }));
        } else {
            EXPECT_EQ(changes, (std::vector<std::string> { entry.oldKey }));
        }
        EXPECT_EQ(infoMessages(logLines()), (std::vector<std::string> { entry.message }));
        observation->dispose();
        for (auto const& [key, value] : defaults->dictionaryRepresentation())
            defaults->removeObject(key);
    }
}

TEST_F(PreferencesMigration, ValuesOfAnotherTypeStayWhereTheyAre)
{
    defaults->set("Export.Size.Aspect", PropertyList(std::int64_t(2)));
    defaults->set("UI.Tip.Disable.SelectionHotkey", PropertyList("yes"));
    auto const before = defaults->dictionaryRepresentation();
    Preferences::migrate();
    EXPECT_EQ(defaults->dictionaryRepresentation(), before);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(PreferencesMigration, SecondRunFindsNothingToDo)
{
    defaults->set("Export.GIF.PlaybackFrameRate", PropertyList(12.0));
    defaults->set("UI.Tip.Disable.SelectionHotkey", PropertyList(true));
    defaults->set("UI.Tip.Disable.RecordingHotkey", PropertyList(false));
    Preferences::migrate();
    EXPECT_EQ(logLines().size(), 3u);
    EXPECT_EQ(defaults->object("UI.Tip.Disable.SelectionShortcut"), PropertyList(true));
    EXPECT_EQ(defaults->object("UI.Tip.Disable.RecordingShortcut"), PropertyList(false));
    EXPECT_EQ(Preferences::exportGroup().frameRate->get(), 12.0);

    auto const after = defaults->dictionaryRepresentation();
    log.emplace();
    Preferences::migrate();
    EXPECT_EQ(defaults->dictionaryRepresentation(), after);
    EXPECT_TRUE(logLines().empty());
}

}}
