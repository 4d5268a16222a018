#include "Persist/Extension/Dictionary.KeyPath.hpp"
#include "Persist/Migration/DocumentMigrator.hpp"
#include "Persist/PersistTestSupport.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/SemanticVersion.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist;
using namespace persist::document;
using platform::foundation::PropertyListSerialization;
using Dictionary = PropertyList::Dictionary;

std::string contents(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void store(const std::filesystem::path& path, const Dictionary& dictionary)
{
    auto bytes = PropertyListSerialization::binaryData(PropertyList(dictionary));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Dictionary load(const std::filesystem::path& path)
{
    auto text = contents(path);
    return *PropertyListSerialization::fromData(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())).dictionary();
}

Dictionary track(double offset)
{
    return Dictionary { { "audiovisual", 0 }, { "offset", offset }, { "trim", PropertyList::Array { 0.0, 1.0 } } };
}

Dictionary composition(const std::string& version, std::optional<PropertyList::Array> tracks = PropertyList::Array { track(0), track(2) })
{
    Dictionary made { { "version", version }, { "size", Dictionary { { "width", 640 }, { "height", 480 }, { "pixelDensity", 2.0 } } },
        { "frameRate", 30.0 } };
    if (tracks)
        made.set("tracks", *tracks);
    return made;
}

Dictionary configuration(const std::string& version, std::optional<double> multiplier, bool gifHasMore = true)
{
    Dictionary gif;
    if (multiplier)
        gif.set("speedMultiplier", *multiplier);
    if (gifHasMore)
        gif.set("repeatCount", -1);
    return Dictionary { { "version", version }, { "view", "$null" }, { "export", Dictionary { { "gif", gif } } } };
}

class DocumentMigratorTest : public persisttest::HomeTest {
protected:
    std::filesystem::path compositionFile() const { return std::filesystem::path(home.path()) / "Composition.plist"; }
    std::filesystem::path configurationFile() const { return std::filesystem::path(home.path()) / "Configuration.plist"; }

    void prepare(const Dictionary& composition, const Dictionary& configuration)
    {
        store(compositionFile(), composition);
        store(configurationFile(), configuration);
    }

    void migrate() { DocumentMigrator::migrate(compositionFile(), configurationFile()); }

    std::vector<double> timeScales()
    {
        std::vector<double> scales;
        for (auto& entry : value<PropertyList::Array>(load(compositionFile()), "tracks")) {
            auto scale = entry.dictionary()->find("timeScale");
            scales.push_back(scale ? *scale->as<double>() : -1);
        }
        return scales;
    }

    std::vector<std::string> migrationLines() { return writer->containing("igrat"); }
};

TEST_F(DocumentMigratorTest, OldPackageReachesTheCurrentVersionAndASecondRunDoesNothing)
{
    prepare(composition("1.0.0"), configuration("1.0.0", 2.0));
    migrate();
    auto lines = migrationLines();
    const char* expected[] = { "Migrating composition 1.0.0 \u2192 1.0.1", "Migrating configuration 1.0.0 \u2192 1.0.2",
        "Migrating composition 1.0.1 \u2192 1.0.2", "Successfully migrated composition 1.0.0 \u2192 1.0.2!",
        "Successfully migrated configuration 1.0.0 \u2192 1.0.2!" };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t index = 0; index < lines.size(); ++index)
        EXPECT_NE(lines[index].find(expected[index]), std::string::npos) << lines[index];

    EXPECT_EQ(timeScales(), (std::vector<double> { 0.5, 0.5 }));
    auto migrated = load(compositionFile());
    EXPECT_EQ(value<std::string>(migrated, "version"), "1.0.2");
    EXPECT_FALSE(migrated.contains("crop"));
    EXPECT_EQ(value<double>(migrated, "frameRate"), 30.0);
    EXPECT_EQ(value<std::int64_t>(migrated, "size.width"), 640);
    auto tracks = value<PropertyList::Array>(migrated, "tracks");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(value<double>(*tracks[1].dictionary(), "offset"), 2.0);
    for (auto& entry : tracks)
        EXPECT_FALSE(entry.dictionary()->contains("crop"));
    auto settings = load(configurationFile());
    EXPECT_EQ(settings, (Dictionary { { "version", "1.0.2" }, { "view", "$null" }, { "export", Dictionary { { "gif", Dictionary { { "repeatCount", -1 } } } } } }));

    // Nothing to do: nothing written, nothing logged.
    auto compositionTime = std::filesystem::last_write_time(compositionFile());
    auto configurationTime = std::filesystem::last_write_time(configurationFile());
    auto before = contents(compositionFile());
    writer->lines.clear();
    migrate();
    EXPECT_TRUE(migrationLines().empty());
    EXPECT_EQ(std::filesystem::last_write_time(compositionFile()), compositionTime);
    EXPECT_EQ(std::filesystem::last_write_time(configurationFile()), configurationTime);
    EXPECT_EQ(contents(compositionFile()), before);
}

TEST_F(DocumentMigratorTest, VersionPairsTable)
{
    struct Case {
        const char* name;
        Dictionary composition;
        Dictionary configuration;
        std::vector<double> timeScales; // -1: none
        bool compositionWritten;
        bool configurationWritten;
        Dictionary configurationAfter;
        int warnings;
    };
    const Case cases[] = {
        { "no multiplier", composition("1.0.0"), configuration("1.0.0", std::nullopt), { 1, 1 }, true, true,
            { { "version", "1.0.2" }, { "view", "$null" }, { "export", Dictionary { { "gif", Dictionary { { "repeatCount", -1 } } } } } }, 0 },
        { "gif held only the multiplier", composition("1.0.0"), configuration("1.0.0", 4.0, false), { 0.25, 0.25 }, true, true,
            { { "version", "1.0.2" }, { "view", "$null" } }, 0 },
        { "composition 1.0.1, configuration 1.0.2",
            composition("1.0.1", PropertyList::Array { Dictionary { { "timeScale", 0.75 } } }), configuration("1.0.2", std::nullopt), { 0.75 }, true,
            false, configuration("1.0.2", std::nullopt), 0 },
        { "composition 1.0.0 beside configuration 1.0.2", composition("1.0.0"), configuration("1.0.2", 2.0), { 1, 1 }, true, false,
            configuration("1.0.2", 2.0), 0 },
        { "composition 1.0.2 beside configuration 1.0.0", composition("1.0.2", PropertyList::Array { Dictionary { { "timeScale", 2.0 } } }),
            configuration("1.0.0", 2.0), { 2 }, false, true, { { "version", "1.0.2" }, { "view", "$null" }, { "export", Dictionary { { "gif", Dictionary { { "repeatCount", -1 } } } } } }, 0 },
        { "multiplier 0", composition("1.0.0"), configuration("1.0.0", 0.0), { 1, 1 }, true, true,
            { { "version", "1.0.2" }, { "view", "$null" }, { "export", Dictionary { { "gif", Dictionary { { "repeatCount", -1 } } } } } }, 1 },
        { "negative multiplier", composition("1.0.0"), configuration("1.0.0", -2.0), { 1, 1 }, true, true,
            { { "version", "1.0.2" }, { "view", "$null" }, { "export", Dictionary { { "gif", Dictionary { { "repeatCount", -1 } } } } } }, 1 },
        { "two-number versions", composition("1.0"), configuration("1", 2.0), { 0.5, 0.5 }, true, true,
            { { "version", "1.0.2" }, { "view", "$null" }, { "export", Dictionary { { "gif", Dictionary { { "repeatCount", -1 } } } } } }, 0 },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        prepare(row.composition, row.configuration);
        auto compositionBefore = contents(compositionFile());
        auto configurationBefore = contents(configurationFile());
        writer->lines.clear();
        migrate();
        EXPECT_EQ(timeScales(), row.timeScales);
        EXPECT_EQ(value<std::string>(load(compositionFile()), "version"), "1.0.2");
        EXPECT_EQ(contents(compositionFile()) != compositionBefore, row.compositionWritten);
        EXPECT_EQ(contents(configurationFile()) != configurationBefore, row.configurationWritten);
        EXPECT_EQ(load(configurationFile()), row.configurationAfter);
        EXPECT_EQ(static_cast<int>(writer->containing("speed multiplier").size()), row.warnings);
    }
}

TEST_F(DocumentMigratorTest, FailuresComeBeforeAnyWrite)
{
    struct Case {
        const char* name;
        std::optional<Dictionary> composition;
        std::optional<Dictionary> configuration;
        std::string error;
    };
    auto numbered = composition("1.0.0");
    numbered.set("version", 3);
    auto sizeless = composition("1.0.1");
    sizeless.erase("size");
    auto badTrack = composition("1.0.0", PropertyList::Array { 5 });
    auto textMultiplier = configuration("1.0.0", std::nullopt);
    textMultiplier = valueSetting(textMultiplier, "fast", "export.gif.speedMultiplier");
    const Case cases[] = {
        { "version a number", numbered, configuration("1.0.0", 2.0), "cannotGetValue(key: \"version\")" },
        { "no tracks", composition("1.0.0", std::nullopt), configuration("1.0.0", 2.0), "cannotGetValue(key: \"tracks\")" },
        { "a track that is no dictionary", badTrack, configuration("1.0.0", 2.0), "cannotGetValue(key: \"tracks\")" },
        { "no size", sizeless, configuration("1.0.2", std::nullopt), "cannotGetValue(key: \"size\")" },
        { "multiplier as text", composition("1.0.0"), textMultiplier, "cannotGetValue(key: \"speedMultiplier\")" },
        { "no configuration file", composition("1.0.0"), std::nullopt, "cannotReadDictionary(file: Configuration.plist)" },
        { "no composition file", std::nullopt, configuration("1.0.0", 2.0), "cannotReadDictionary(file: Composition.plist)" },
        { "version text that is no version", composition("one"), configuration("1.0.0", 2.0), "" },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(compositionFile());
        std::filesystem::remove(configurationFile());
        if (row.composition)
            store(compositionFile(), *row.composition);
        if (row.configuration)
            store(configurationFile(), *row.configuration);
        auto compositionBefore = contents(compositionFile());
        auto configurationBefore = contents(configurationFile());
        try {
            migrate();
            ADD_FAILURE() << "migrated";
        } catch (const sturdel::Error& error) {
            if (!row.error.empty())
                EXPECT_EQ(error.description(), row.error);
            else
                EXPECT_NE(dynamic_cast<const platform::foundation::SemanticVersionParseError*>(&error), nullptr) << error.description();
        }
        EXPECT_EQ(contents(compositionFile()), compositionBefore);
        EXPECT_EQ(contents(configurationFile()), configurationBefore);
    }
}

TEST_F(DocumentMigratorTest, AnXMLFileStaysXML)
{
    auto xml = PropertyListSerialization::xmlText(PropertyList(composition("1.0.0")));
    std::ofstream(compositionFile()) << xml;
    store(configurationFile(), configuration("1.0.0", 2.0));
    migrate();
    EXPECT_EQ(contents(compositionFile()).rfind("<?xml", 0), 0u);
    EXPECT_EQ(timeScales(), (std::vector<double> { 0.5, 0.5 }));
}

}}
