#include "Platform/Foundation/KeyedCodingError.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "PropertyListTestSupport.hpp"

#include "Support/OutputCapture.hpp"
#include "Support/Wait.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

using namespace platform::foundation;
using propertylisttest::TemporaryFolder;
using support::capturedStandardError;
using support::waitUntil;

namespace {

PropertyList::Dictionary fileContents(const std::filesystem::path& file)
{
    auto bytes = propertylisttest::readFile(file);
    auto value = PropertyListSerialization::fromData(bytes);
    return *value.dictionary();
}

const char* childRoleVariable = "TAVRO_DEFAULTS_TEST_ROLE";

}

TEST(UserDefaults, ReadsWritesAndRemoves)
{
    auto defaults = UserDefaults::make({});
    EXPECT_EQ(defaults->object("missing"), std::nullopt);
    defaults->set("name", PropertyList("value"));
    EXPECT_EQ(defaults->object("name"), PropertyList("value"));
    defaults->set("name", PropertyList(3));
    EXPECT_EQ(defaults->integer("name"), 3);
    defaults->removeObject("name");
    EXPECT_EQ(defaults->object("name"), std::nullopt);
    defaults->set("other", PropertyList(true));
    defaults->set("other", std::nullopt);
    EXPECT_EQ(defaults->object("other"), std::nullopt);
}

TEST(UserDefaults, RegisteredDefaultsShowBeneathStoredValues)
{
    auto defaults = UserDefaults::make({});
    defaults->registerDefaults({ { "FrameRate", 30 }, { "Format", "gif" } });
    EXPECT_EQ(defaults->integer("FrameRate"), 30);
    defaults->set("FrameRate", PropertyList(60));
    EXPECT_EQ(defaults->integer("FrameRate"), 60);
    defaults->removeObject("FrameRate");
    EXPECT_EQ(defaults->integer("FrameRate"), 30);
    defaults->registerDefaults({ { "Format", "mp4" } });
    EXPECT_EQ(defaults->string("Format"), "mp4");

    defaults->set("Extra", PropertyList(1.5));
    PropertyList::Dictionary expected { { "FrameRate", 30 }, { "Format", "mp4" }, { "Extra", 1.5 } };
    EXPECT_EQ(defaults->dictionaryRepresentation(), expected);
    defaults->set("Format", PropertyList("mov"));
    EXPECT_EQ(*defaults->dictionaryRepresentation().find("Format"), PropertyList("mov"));
}

TEST(UserDefaults, TypedReadsFollowTheNumberBridging)
{
    auto defaults = UserDefaults::make({});
    defaults->set("integer", PropertyList(7));
    defaults->set("integral real", PropertyList(7.0));
    defaults->set("real", PropertyList(7.5));
    defaults->set("one", PropertyList(1));
    defaults->set("true", PropertyList(true));
    defaults->set("text", PropertyList("7"));
    defaults->set("list", PropertyList(PropertyList::Array { 7 }));

    struct Case {
        const char* key;
        std::optional<std::int64_t> integer;
        std::optional<double> real;
        std::optional<bool> boolean;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        { "integer", 7, 7.0, std::nullopt, std::nullopt },
        { "integral real", 7, 7.0, std::nullopt, std::nullopt },
        { "real", std::nullopt, 7.5, std::nullopt, std::nullopt },
        { "one", 1, 1.0, true, std::nullopt },
        { "true", 1, 1.0, true, std::nullopt },
        { "text", std::nullopt, std::nullopt, std::nullopt, "7" },
        { "list", std::nullopt, std::nullopt, std::nullopt, std::nullopt },
        { "missing", std::nullopt, std::nullopt, std::nullopt, std::nullopt },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.key);
        EXPECT_EQ(defaults->integer(test.key), test.integer);
        EXPECT_EQ(defaults->doubleValue(test.key), test.real);
        EXPECT_EQ(defaults->boolValue(test.key), test.boolean);
        EXPECT_EQ(defaults->string(test.key), test.text);
    }
    EXPECT_EQ(defaults->array("list"), (PropertyList::Array { 7 }));
    EXPECT_EQ(defaults->dictionary("list"), std::nullopt);
}

TEST(UserDefaults, RefusesValuesTheFileCannotHold)
{
    auto defaults = UserDefaults::make({});
    EXPECT_THROW(defaults->set("bad", PropertyList(std::string("\xff"))), EncodingError);
    EXPECT_THROW(defaults->set("bad", PropertyList(PropertyList::Array { PropertyList::Date { NAN } })), EncodingError);
    EXPECT_EQ(defaults->object("bad"), std::nullopt);
}

TEST(UserDefaults, PersistsStoredValuesButNotRegisteredOnes)
{
    TemporaryFolder folder;
    auto file = folder.path() / "Tavro 2" / "Defaults.plist";
    {
        auto defaults = UserDefaults::make(file);
        defaults->registerDefaults({ { "Registered", 1 } });
        defaults->set("Stored", PropertyList("yes"));
        defaults->set("Nested", PropertyList(PropertyList::Dictionary { { "Inner", PropertyList::Array { 1, 2.5, "three" } } }));
        ASSERT_TRUE(defaults->synchronize());
    }
    auto contents = fileContents(file);
    EXPECT_FALSE(contents.contains("Registered"));
    EXPECT_EQ(*contents.find("Stored"), PropertyList("yes"));

    // The XML form, private to the user, with no temporary file left beside it.
    auto text = propertylisttest::readFile(file);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 5), "<?xml");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), std::filesystem::directory_iterator()), 1);

    auto reopened = UserDefaults::make(file);
    EXPECT_EQ(reopened->string("Stored"), "yes");
    EXPECT_EQ(reopened->object("Nested"), PropertyList(PropertyList::Dictionary { { "Inner", PropertyList::Array { 1, 2.5, "three" } } }));
    EXPECT_EQ(reopened->object("Registered"), std::nullopt);
}

TEST(UserDefaults, ABurstOfWritesBecomesOneFileWriteWithoutBeingAsked)
{
    TemporaryFolder folder;
    auto file = folder.path() / "Defaults.plist";
    auto defaults = UserDefaults::make(file);
    for (int i = 0; i < 10000; ++i)
        defaults->set("Counter", PropertyList(i));

    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(file) && fileContents(file).find("Counter") != nullptr
                                    && *fileContents(file).find("Counter") == PropertyList(9999); }));
    EXPECT_LE(defaults->fileWriteCount(), 3u);
    // Nothing pending: synchronize has nothing to write.
    auto before = defaults->fileWriteCount();
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_EQ(defaults->fileWriteCount(), before);
}

TEST(UserDefaults, WritesPendingChangesWhenDestroyed)
{
    TemporaryFolder folder;
    auto file = folder.path() / "Defaults.plist";
    UserDefaults::make(file)->set("Last", PropertyList(42));
    EXPECT_EQ(*fileContents(file).find("Last"), PropertyList(42));
}

TEST(UserDefaults, MovesACorruptFileAsideAndStartsEmpty)
{
    TemporaryFolder folder;
    auto file = folder.path() / "Defaults.plist";
    for (std::string garbage : { std::string("<plist><dict><key>a</key>"), std::string("bplist00 broken"), std::string("<plist><integer>3</integer></plist>") }) {
        SCOPED_TRACE(garbage);
        propertylisttest::writeFile(file, garbage.data(), garbage.size());
        std::shared_ptr<UserDefaults> defaults;
        auto log = capturedStandardError([&] { defaults = UserDefaults::make(file); });
        EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
        EXPECT_NE(log.find("is corrupt"), std::string::npos) << log;
        EXPECT_NE(log.find("Defaults.plist.corrupt"), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(file));
        auto aside = propertylisttest::readFile(folder.path() / "Defaults.plist.corrupt");
        EXPECT_EQ(std::string(aside.begin(), aside.end()), garbage);

        // The store works and saves over the moved file's place.
        defaults->set("Fresh", PropertyList(true));
        ASSERT_TRUE(defaults->synchronize());
        EXPECT_EQ(*fileContents(file).find("Fresh"), PropertyList(true));
        std::filesystem::remove(file);
    }
}

TEST(UserDefaults, StandardFileFollowsXDGConfigHome)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", "/tmp/config-here", 1);
    EXPECT_EQ(UserDefaults::standardFile(), "/tmp/config-here/Tavro 2/Defaults.plist");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    auto fallback = UserDefaults::standardFile();
    EXPECT_EQ(fallback.filename(), "Defaults.plist");
    EXPECT_EQ(fallback.parent_path().parent_path().filename(), ".config");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::standardFile(), fallback);
    if (previous)
        ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
}

TEST(UserDefaults, ConcurrentWritersAndReadersKeepEveryKey)
{
    TemporaryFolder folder;
    auto defaults = UserDefaults::make(folder.path() / "Defaults.plist");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                defaults->set("Thread" + std::to_string(t) + "." + std::to_string(i % 50), PropertyList(i));
                (void)defaults->integer("Thread0.0");
                (void)defaults->dictionaryRepresentation();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(defaults->synchronize());
    auto contents = fileContents(defaults->file());
    EXPECT_EQ(contents.size(), 200u);
    EXPECT_EQ(*contents.find("Thread3.49"), PropertyList(499));
}

// Two processes over one temporary configuration folder: the first writes through
// the standard defaults and exits without synchronizing; the second reads back each
// value with its type. The children are these disabled tests run by the test above.
TEST(UserDefaultsProcesses, ASecondProcessReadsWhatTheFirstWroteAtExit)
{
    TemporaryFolder folder;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto runChild = [&](const char* role, const char* test) {
        return propertylisttest::run({ self, "--gtest_also_run_disabled_tests", std::string("--gtest_filter=UserDefaultsProcesses.") + test },
            { { "XDG_CONFIG_HOME", folder.path().string() }, { childRoleVariable, role } });
    };
    ASSERT_EQ(runChild("write", "DISABLED_WriteThroughStandardDefaults"), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Tavro 2" / "Defaults.plist"));
    EXPECT_EQ(runChild("read", "DISABLED_ReadThroughStandardDefaults"), 0);
}

TEST(UserDefaultsProcesses, DISABLED_WriteThroughStandardDefaults)
{
    if (!std::getenv(childRoleVariable))
        GTEST_SKIP() << "runs only as the child of ASecondProcessReadsWhatTheFirstWroteAtExit";
    auto defaults = UserDefaults::standard();
    ASSERT_NE(std::string(std::getenv("XDG_CONFIG_HOME")), "");
    ASSERT_EQ(defaults->file().parent_path().parent_path(), std::filesystem::path(std::getenv("XDG_CONFIG_HOME")));
    defaults->set("Export.GIF.FrameRate", PropertyList(15.5));
    defaults->set("Capture.Folder", PropertyList("/home/user/Movies"));
    defaults->set("Hotkey.Record", PropertyList(std::int64_t(15 | (256 << 16))));
    defaults->set("Recorded", PropertyList(PropertyList::Date::fromUnixTime(1700000000)));
    defaults->set("Announcement", PropertyList(PropertyList::Dictionary { { "Feedback", PropertyList::Dictionary { { "SkipCount", 3 } } } }));
    // No synchronize: the exit handler writes the changes.
}

TEST(UserDefaultsProcesses, DISABLED_ReadThroughStandardDefaults)
{
    if (!std::getenv(childRoleVariable))
        GTEST_SKIP() << "runs only as the child of ASecondProcessReadsWhatTheFirstWroteAtExit";
    auto defaults = UserDefaults::standard();
    EXPECT_EQ(defaults->object("Export.GIF.FrameRate"), PropertyList(15.5));
    EXPECT_EQ(defaults->integer("Export.GIF.FrameRate"), std::nullopt);
    EXPECT_EQ(defaults->string("Capture.Folder"), "/home/user/Movies");
    EXPECT_EQ(defaults->object("Hotkey.Record"), PropertyList(std::int64_t(15 | (256 << 16))));
    EXPECT_EQ(defaults->date("Recorded"), PropertyList::Date::fromUnixTime(1700000000));
    auto announcement = defaults->dictionary("Announcement");
    ASSERT_TRUE(announcement);
    EXPECT_EQ(*announcement->find("Feedback")->dictionary()->find("SkipCount"), PropertyList(3));
}
