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
#include <random>
#include <set>
#include <signal.h>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::foundation;
using propertylisttest::TemporaryFolder;
using support::capturedStandardError;
using support::waitUntil;

PropertyList::Dictionary fileContents(const std::filesystem::path& file)
{
    auto bytes = propertylisttest::readFile(file);
    auto value = PropertyListSerialization::fromData(bytes);
    return *value.dictionary();
}

const char* childRoleVariable = "TAVRO_DEFAULTS_TEST_ROLE";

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

TEST(UserDefaults, ReadManyFindsStoredThenRegisteredValuesInPlace)
{
    auto defaults = UserDefaults::make({});
    defaults->registerDefaults({ { "FrameRate", 30 }, { "Format", "gif" } });
    defaults->set("FrameRate", PropertyList(60));
    defaults->set("Extra", PropertyList("x"));
    auto seen = defaults->readMany([](const auto& lookup) {
        std::vector<std::optional<PropertyList>> values;
        for (auto key : { "FrameRate", "Format", "Extra", "Missing" }) {
            const PropertyList* stored = lookup(key);
            values.push_back(stored ? std::optional<PropertyList>(*stored) : std::nullopt);
        }
        return values;
    });
    std::vector<std::optional<PropertyList>> expected { PropertyList(60), PropertyList("gif"), PropertyList("x"), std::nullopt };
    EXPECT_EQ(seen, expected);
    // Each lookup finds what `object` returns.
    for (auto key : { "FrameRate", "Format", "Extra", "Missing" }) {
        auto inPlace = defaults->readMany([&](const auto& lookup) {
            const PropertyList* stored = lookup(key);
            return stored ? std::optional<PropertyList>(*stored) : std::nullopt;
        });
        EXPECT_EQ(inPlace, defaults->object(key)) << key;
    }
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

    // The binary form, private to the user, with no temporary file left beside it.
    auto text = propertylisttest::readFile(file);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 8), "bplist00");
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

TEST(UserDefaults, AnyStringIsStoredAndEveryOtherKeySurvivesARestart)
{
    TemporaryFolder folder;
    auto file = folder.path() / "Defaults.plist";
    const std::string withNul("a\0b", 3);
    {
        auto defaults = UserDefaults::make(file);
        defaults->set("Other", PropertyList(7));
        defaults->set("k", PropertyList(withNul));
        defaults->set("Control", PropertyList(std::string("\x01\x1f\uFFFE")));
        ASSERT_TRUE(defaults->synchronize());
    }
    auto reopened = UserDefaults::make(file);
    EXPECT_EQ(reopened->object("k"), PropertyList(withNul));
    EXPECT_EQ(reopened->object("Other"), PropertyList(7));
    EXPECT_EQ(reopened->object("Control"), PropertyList(std::string("\x01\x1f\uFFFE")));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Defaults.plist.corrupt"));
}

TEST(UserDefaults, AnXMLFileOfEarlierBuildsIsReadAndRewrittenInBinary)
{
    TemporaryFolder folder;
    auto file = folder.path() / "Defaults.plist";
    PropertyList::Dictionary earlier { { "Export.GIF.FrameRate", 15.5 }, { "Name", "Gr\u00fc\u00dfe\r\n" },
        { "Hotkeys", PropertyList::Array { 1, 2 } } };
    auto xml = PropertyListSerialization::xmlText(PropertyList(earlier));
    propertylisttest::writeFile(file, xml.data(), xml.size());

    auto defaults = UserDefaults::make(file);
    EXPECT_EQ(defaults->object("Name"), PropertyList("Gr\u00fc\u00dfe\r\n"));
    defaults->set("Added", PropertyList(true));
    ASSERT_TRUE(defaults->synchronize());

    PropertyListSerialization::Format format;
    auto bytes = propertylisttest::readFile(file);
    auto contents = *PropertyListSerialization::fromData(bytes, &format).dictionary();
    EXPECT_EQ(format, PropertyListSerialization::Format::binary);
    earlier.set("Added", true);
    EXPECT_EQ(contents, earlier);
}

TEST(UserDefaults, LoadingRemovesTemporariesOfInterruptedWritesOnceAMinuteOld)
{
    TemporaryFolder folder;
    auto file = folder.path() / "Defaults.plist";
    auto now = std::filesystem::file_time_type::clock::now();
    struct Entry {
        const char* name;
        std::chrono::seconds age;
        bool kept;
    };
    const Entry entries[] = {
        { ".Defaults.plist.a1B2c3", std::chrono::seconds(120), false },
        { ".Defaults.plist.Zz9yY8", std::chrono::seconds(61), false },
        { ".Defaults.plist.young1", std::chrono::seconds(0), true }, // a writer of another process, now
        { ".Defaults.plist.toolong1", std::chrono::seconds(120), true },
        { ".Defaults.plist.a-b_c.", std::chrono::seconds(120), true },
        { ".Other.plist.a1B2c3", std::chrono::seconds(120), true },
        { "Defaults.plist.a1B2c3", std::chrono::seconds(120), true },
    };
    for (const auto& entry : entries) {
        auto path = folder.path() / entry.name;
        propertylisttest::writeFile(path, "x", 1);
        std::filesystem::last_write_time(path, now - entry.age);
    }
    auto log = capturedStandardError([&] { (void)UserDefaults::make(file); });
    for (const auto& entry : entries)
        EXPECT_EQ(std::filesystem::exists(folder.path() / entry.name), entry.kept) << entry.name;
    EXPECT_NE(log.find("removed 2 temporary file(s)"), std::string::npos) << log;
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

std::set<std::string> temporaryNames(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        if (name.starts_with(".Defaults.plist."))
            names.insert(name);
    }
    return names;
}

// A process killed inside a settings write leaves its temporary file, never a damaged
// settings file; the next load after a minute removes what the kills left. The child
// is the disabled test below, writing a large value in a loop until it is killed.
TEST(UserDefaultsProcesses, KillsInsideWritesLeaveTheFileWholeAndTheirTemporariesGoAfterAMinute)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Fifty instrumented children take minutes to start; the kills test files and
    // processes, which the plain build covers, not memory or thread safety.
    GTEST_SKIP() << "runs in the build without sanitizers";
#endif
    TemporaryFolder folder;
    auto file = folder.path() / "Defaults.plist";
    // A whole file first: under load every kill may land inside a child's first write,
    // and the file that must survive is then this one.
    {
        auto defaults = UserDefaults::make(file);
        defaults->set("Text", PropertyList(std::string("a\0b", 3)));
        ASSERT_TRUE(defaults->synchronize());
    }
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::mt19937 random(104);
    int killedInsideAWrite = 0;
    for (int kill = 0; kill < 50; ++kill) {
        auto before = temporaryNames(folder.path());
        pid_t child = propertylisttest::spawn(
            { self, "--gtest_also_run_disabled_tests", "--gtest_filter=UserDefaultsProcesses.DISABLED_WriteUntilKilled" },
            { { "TAVRO_DEFAULTS_TEST_FILE", file.string() }, { childRoleVariable, "write-until-killed" } });
        ASSERT_GT(child, 0);
        // Aimed inside a write: once a temporary of this child appears, after a random
        // number of further file checks.
        int extraChecks = std::uniform_int_distribution<int>(0, 3)(random);
        bool inside = waitUntil([&] {
            if (temporaryNames(folder.path()).size() <= before.size())
                return false;
            return extraChecks-- <= 0;
        }, std::chrono::seconds(20));
        killedInsideAWrite += inside;
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
    }
    EXPECT_GT(killedInsideAWrite, 40);

    // Every temporary is young; the settings file itself is whole.
    auto now = std::filesystem::file_time_type::clock::now();
    auto left = temporaryNames(folder.path());
    for (const auto& name : left)
        EXPECT_GT(std::filesystem::last_write_time(folder.path() / name), now - std::chrono::seconds(60)) << name;
    auto bytes = propertylisttest::readFile(file);
    auto contents = *PropertyListSerialization::fromData(bytes).dictionary();
    EXPECT_EQ(*contents.find("Text"), PropertyList(std::string("a\0b", 3)));

    // A minute later, one load leaves none.
    for (const auto& name : left)
        std::filesystem::last_write_time(folder.path() / name, now - std::chrono::seconds(61));
    auto log = capturedStandardError([&] { (void)UserDefaults::make(file); });
    EXPECT_TRUE(temporaryNames(folder.path()).empty());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Defaults.plist.corrupt")) << log;
}

TEST(UserDefaultsProcesses, DISABLED_WriteUntilKilled)
{
    const char* path = std::getenv("TAVRO_DEFAULTS_TEST_FILE");
    if (!std::getenv(childRoleVariable) || !path)
        GTEST_SKIP() << "runs only as the child of KillsInsideWritesLeaveTheFileWholeAndTheirTemporariesGoAfterAMinute";
    auto defaults = UserDefaults::make(path);
    // Large enough that a write takes a while; bounded in case the parent is gone.
    PropertyList::Data blob(1 << 20);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (std::uint8_t round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
        std::fill(blob.begin(), blob.end(), round);
        defaults->set("Text", PropertyList(std::string("a\0b", 3)));
        defaults->set("Blob", PropertyList(blob));
        ASSERT_TRUE(defaults->synchronize());
    }
}

}}
