#include "Tavro/Command/Command.OptimizeLibrary.hpp"

#include "Internal/Preferences.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Media.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Shared/AppURL.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"

#include "Shared/SharedTestSupport.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/LogCollector.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using tavro::OptimizeLibraryCommand;

std::string fileURL(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
}

class OptimizeLibraryCommandTest : public shared::test::HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // The widget application, as the re-encoding tests of this binary need one: a
        // plain core application made first would stop them, whichever order runs.
        support::WidgetApplication::application();
        previousPreferences = internal::Preferences::shared();
        preferences = internal::Preferences::make(platform::foundation::UserDefaults::make(home.file("defaults.plist")));
        internal::Preferences::setShared(preferences);
        command = OptimizeLibraryCommand::make();
        seams.now = [this] { return now; };
        seams.isCodecAvailable = [](const std::string&) { return true; };
        seams.documentURLs = [this] { return library; };
    }

    void TearDown() override
    {
        internal::Preferences::setShared(previousPreferences);
        HomeTest::TearDown();
    }

    void run()
    {
        command->setSeams(seams);
        command->execute();
    }

    std::vector<std::string> lines(const std::string& part) const
    {
        std::vector<std::string> found;
        for (auto& line : log.collector->lines()) {
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

    bool hasKey(const std::string& key) const { return preferences->defaults()->dictionaryRepresentation().contains(key); }

    support::DefaultLogScope log;
    std::shared_ptr<internal::Preferences> previousPreferences;
    std::shared_ptr<internal::Preferences> preferences;
    std::shared_ptr<OptimizeLibraryCommand> command;
    OptimizeLibraryCommand::Seams seams;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::vector<std::optional<std::string>> library;
};

TEST(OptimizeLibraryCommand, DroppingAPrefixAndCodecLevels)
{
    EXPECT_EQ(OptimizeLibraryCommand::dropping("abc", "ab"), "c");
    EXPECT_EQ(OptimizeLibraryCommand::dropping("ab", "ab"), "");
    EXPECT_EQ(OptimizeLibraryCommand::dropping("a", "ab"), std::nullopt);
    EXPECT_EQ(OptimizeLibraryCommand::dropping("xab", "ab"), std::nullopt);
    for (const auto& [codec, level] : std::vector<std::pair<std::string, std::optional<int>>> {
             { "ap4h", 1 }, { "apcn", 2 }, { "avc1", 3 }, { "hvc1", 4 }, { "apch", std::nullopt }, { "", std::nullopt } })
        EXPECT_EQ(OptimizeLibraryCommand::level(codec), level) << codec;
}

TEST(OptimizeLibraryCommand, WhichEntriesNeedReencoding)
{
    auto now = std::chrono::system_clock::now();
    auto old = now - 96h;
    // codec "" stands for none recorded.
    struct Case {
        const char* label;
        bool hasModel;
        std::chrono::system_clock::time_point date;
        const char* codec;
        bool isOpenInEditor;
        const char* target;
        int answer; // -1 none, 0 false, 1 true
    };
    const Case cases[] {
        { "no model", false, old, "", false, "hvc1", -1 },
        { "no codec counts as ProRes 422", true, old, "", false, "hvc1", 1 },
        { "H.264 into HEVC", true, old, "avc1", false, "hvc1", 1 },
        { "H.264 stays H.264", true, old, "avc1", false, "avc1", 0 },
        { "ProRes 4444 into H.264", true, old, "ap4h", false, "avc1", 1 },
        { "HEVC never", true, old, "hvc1", false, "hvc1", 0 },
        { "unknown codec", true, old, "apch", false, "hvc1", -1 },
        { "exactly three days", true, now - 259200s, "", false, "hvc1", 0 },
        { "younger", true, now - 1h, "", false, "hvc1", 0 },
        { "open in an editor", true, old, "", true, "hvc1", -1 },
    };
    for (const auto& each : cases) {
        OptimizeLibraryCommand::Snapshot entry;
        entry.hasModel = each.hasModel;
        entry.date = each.date;
        if (*each.codec)
            entry.codec = each.codec;
        entry.isOpenInEditor = each.isOpenInEditor;
        auto answer = OptimizeLibraryCommand::needsOptimize(entry, each.target, now);
        EXPECT_EQ(answer ? int(*answer) : -1, each.answer) << each.label;
    }
}

TEST_F(OptimizeLibraryCommandTest, FramesOfDocumentsNoLongerInTheLibraryGo)
{
    library = { fileURL(home.file("Compositions/a.tavro")), fileURL(home.file("Compositions/b.tavro")), std::nullopt };
    const std::vector<std::string> keys { "NSWindow Frame DocumentWindow a", "NSWindow Frame DocumentWindow x", "NSWindow Frame DocumentWindow",
        "NSWindow Frame DocumentWindowx", "NSWindow Frame Other y" };
    for (const auto& key : keys)
        preferences->setValue(std::string("0 0 100 100"), key);
    std::vector<std::pair<std::string, bool>> changes;
    preferences->changes().observeValues([&](const internal::Preferences::Change& change) { changes.emplace_back(change.key, change.value.has_value()); });
    run();
    EXPECT_FALSE(hasKey("NSWindow Frame DocumentWindow x"));
    for (const auto& key : { keys[0], keys[2], keys[3], keys[4] })
        EXPECT_TRUE(hasKey(key)) << key;
    EXPECT_EQ(lines("Removing redundant frame for key: ").size(), 1u);
    EXPECT_EQ(lines("Removing redundant frame for key: NSWindow Frame DocumentWindow x").size(), 1u);
    EXPECT_EQ(changes, (std::vector<std::pair<std::string, bool>> { { "NSWindow Frame DocumentWindow x", false } }));

    // With an empty library every document window's frame goes.
    library.clear();
    run();
    EXPECT_FALSE(hasKey(keys[0]));
    for (const auto& key : { keys[2], keys[3], keys[4] })
        EXPECT_TRUE(hasKey(key)) << key;
}

TEST_F(OptimizeLibraryCommandTest, TheEditorAndTheCleanUpDeriveTheSameFrameNames)
{
    struct Case {
        const char* label;
        std::optional<std::string> path;
        const char* name;
    };
    const std::string compositions = home.file("Compositions");
    const Case cases[] {
        { "package", compositions + "/2024-05-01 09.30.12.tavro", "DocumentWindow 2024-05-01 09.30.12" },
        { "package with a trailing separator", compositions + "/2024-05-01 09.30.12.tavro/", "DocumentWindow 2024-05-01 09.30.12" },
        { "dots in the name", compositions + "/a.b.tavro", "DocumentWindow a.b" },
        { "no file URL", std::nullopt, "DocumentWindow unknown" },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        std::optional<std::filesystem::path> path;
        if (each.path)
            path = *each.path;
        EXPECT_EQ(tavro::documentWindowFrameName(path), each.name);
        auto document = tavro::Document::make();
        document->setFileURL(path);
        EXPECT_EQ(tavro::documentWindowFrameName(*document), each.name);
        EXPECT_EQ(document->filename(), tavro::documentFilename(path));

        // The clean-up keeps the frame of a document in the library under that name,
        // and only that one.
        const std::string key = std::string("NSWindow Frame ") + each.name;
        const std::string other = "NSWindow Frame DocumentWindow other";
        preferences->setValue(std::string("0 0 100 100"), key);
        preferences->setValue(std::string("0 0 100 100"), other);
        library.clear();
        if (each.path)
            library.push_back(fileURL(*each.path));
        run();
        EXPECT_EQ(hasKey(key), each.path.has_value());
        EXPECT_FALSE(hasKey(other));
    }
}

TEST_F(OptimizeLibraryCommandTest, UnreferencedPackagesBornOverAMinuteAgoAreRemovedAsThemselves)
{
    auto folder = shared::AppURL::composition();
    std::filesystem::create_directories(folder);
    for (auto name : { "A.tavro", "B.tavro", "C.tavro", "D.tavro" }) {
        std::filesystem::create_directories(folder / name);
        std::ofstream(folder / name / "movie.mov") << "movie";
    }
    std::ofstream(folder / "E") << "file";
    auto outside = home.file("outside");
    std::filesystem::create_directories(outside);
    std::ofstream(std::filesystem::path(outside) / "kept") << "kept";
    std::filesystem::create_directory_symlink(outside, folder / "F");
    // A is referenced through a symlink to the folder, with a trailing separator.
    std::filesystem::create_directory_symlink(folder, home.file("link"));
    library = { fileURL(std::filesystem::path(home.file("link")) / "A.tavro/") };

    std::map<std::string, std::optional<std::chrono::seconds>> ages {
        { "A.tavro", 3600s }, { "B.tavro", 61s }, { "C.tavro", 59s }, { "D.tavro", std::nullopt }, { "E", 61s }, { "F", 61s } };
    seams.birthTime = [&](const std::filesystem::path& path) -> std::optional<std::chrono::system_clock::time_point> {
        auto age = ages.at(path.filename().string());
        if (!age)
            return std::nullopt;
        return now - *age;
    };
    run();
    EXPECT_TRUE(std::filesystem::exists(folder / "A.tavro"));
    EXPECT_FALSE(std::filesystem::exists(folder / "B.tavro"));
    EXPECT_TRUE(std::filesystem::exists(folder / "C.tavro"));
    EXPECT_TRUE(std::filesystem::exists(folder / "D.tavro"));
    EXPECT_FALSE(std::filesystem::exists(folder / "E"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "F")));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(outside) / "kept"));
    auto removed = lines("Removing redundant composition at path: ");
    ASSERT_EQ(removed.size(), 3u);
    for (auto name : { "B.tavro", "E", "F" })
        EXPECT_EQ(lines("Removing redundant composition at path: " + (folder / name).string()).size(), 1u) << name;
}

TEST_F(OptimizeLibraryCommandTest, BirthTimesComeFromTheFileSystem)
{
    auto path = home.file("born");
    std::ofstream(path) << "x";
    auto born = OptimizeLibraryCommand::birthTime(path);
    if (born) { // some file systems report none
        EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *born), 60s);
    }
    EXPECT_THROW(OptimizeLibraryCommand::birthTime(home.file("missing")), std::system_error);
}

TEST_F(OptimizeLibraryCommandTest, WithoutALoadedLibraryOrAListingNothingIsRemoved)
{
    auto folder = shared::AppURL::composition();
    std::filesystem::create_directories(folder / "B.tavro");
    seams.birthTime = [&](const std::filesystem::path&) -> std::optional<std::chrono::system_clock::time_point> { return now - 3600s; };

    seams.documentURLs = []() -> std::vector<std::optional<std::string>> { throw std::runtime_error("store failed"); };
    run();
    EXPECT_TRUE(std::filesystem::exists(folder / "B.tavro"));
    EXPECT_EQ(lines("[WARN]").size(), 1u);

    log.collector->clear();
    seams.documentURLs = [this] { return library; };
    seams.listingFailure = "unreadable";
    seams.isCodecAvailable = [](const std::string&) { return false; };
    run();
    EXPECT_TRUE(std::filesystem::exists(folder / "B.tavro"));
    EXPECT_EQ(lines("Failed to execute library optimization with error: unreadable").size(), 1u);
    // The codecs are still looked for afterwards.
    EXPECT_EQ(lines("Unable to execute library optimization because codecs (hvc1, avc1) are not available.").size(), 1u);

    // Without the compositions folder the run ends after the frames.
    log.collector->clear();
    std::filesystem::remove_all(folder);
    run();
    EXPECT_TRUE(lines("Unable to execute").empty());
}

TEST_F(OptimizeLibraryCommandTest, TheTargetCodecIsTheBestTheWriterCanEncode)
{
    std::vector<std::string> probed;
    seams.isCodecAvailable = [&](const std::string& codec) {
        probed.push_back(codec);
        return codec == "avc1";
    };
    command->setSeams(seams);
    EXPECT_EQ(command->targetCodec(), "avc1");
    EXPECT_EQ(probed, (std::vector<std::string> { "hvc1", "avc1" }));
    // The real writer's answer: H.264 is always built in here.
    command->setSeams({});
    EXPECT_TRUE(command->targetCodec().has_value());
}

TEST_F(OptimizeLibraryCommandTest, RunsOnABackgroundThreadReadingTheStoreOnTheMainThread)
{
    auto stack = persist::DataStack::mainStack();
    stack->addStorageAndWait(persist::DataStack::mainStore(home.file("Main.sqlite")));
    platform::store::DataStack::setDefaultStack(stack);
    auto folder = shared::AppURL::composition();
    std::filesystem::create_directories(folder / "A.tavro");
    std::filesystem::create_directories(folder / "B.tavro");
    persist::DataStack::create<persist::Media>(*stack, [&](platform::store::Transaction& transaction) {
        auto media = transaction.create<persist::Media>();
        media->setDocumentURL(fileURL(folder / "A.tavro"));
        return media;
    });
    preferences->setValue(std::string("0 0 1 1"), "NSWindow Frame DocumentWindow A");
    preferences->setValue(std::string("0 0 1 1"), "NSWindow Frame DocumentWindow B");
    seams.documentURLs = nullptr; // the store's
    seams.birthTime = [&](const std::filesystem::path&) -> std::optional<std::chrono::system_clock::time_point> { return now - 3600s; };
    command->setSeams(seams);

    // The store is read through hops the main thread's loop serves meanwhile.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        command->execute();
        done = true;
    });
    EXPECT_TRUE(support::pumpUntil([&] { return done.load(); }, 2min));
    worker.join();
    platform::store::DataStack::setDefaultStack(nullptr);

    EXPECT_TRUE(std::filesystem::exists(folder / "A.tavro"));
    EXPECT_FALSE(std::filesystem::exists(folder / "B.tavro"));
    EXPECT_TRUE(hasKey("NSWindow Frame DocumentWindow A"));
    EXPECT_FALSE(hasKey("NSWindow Frame DocumentWindow B"));
}

}}
