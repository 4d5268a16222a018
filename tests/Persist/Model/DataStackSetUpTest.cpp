#include "Persist/Model/AppURL.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/FileManager.Remove.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Store/StoreError.hpp"

#include "Persist/PersistTestSupport.hpp"
#include "Platform/Store/RawSQLite.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using namespace persist;
using namespace persisttest;

namespace {

unsigned mode(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

std::string contents(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

class SetUpTest : public HomeTest {
protected:
    // Runs the set-up and waits for its completion; counts completions.
    void setUpAndWait()
    {
        DataStack::setUp([this] {
            EXPECT_TRUE(platform::foundation::MainQueue::isMainThread());
            EXPECT_TRUE(platform::store::DataStack::defaultStack());
            ++completions;
        });
        ASSERT_TRUE(support::pumpUntil([&] { return completions > 0; }, std::chrono::seconds(10)));
        support::EventLoop::processPending();
        EXPECT_EQ(completions, 1);
    }

    std::filesystem::path folder() const { return std::filesystem::path(home.path()) / ".local/share/Tavro 2"; }

    int completions = 0;
};

}

TEST_F(SetUpTest, FirstLaunchMakesAPrivateStampedStore)
{
    setUpAndWait();
    auto file = folder() / "Main.sqlite";
    EXPECT_EQ(mode(folder()), 0700u);
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(mode(file.string() + "-wal"), 0600u);
    EXPECT_EQ(mode(file.string() + "-shm"), 0600u);
    storetest::RawSQLite raw(file.string());
    EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.scalar("SELECT value FROM _StoreMetadata WHERE key = 'version'"), "2.6.0");
    EXPECT_EQ(raw.scalar("SELECT value FROM _StoreMetadata WHERE key = 'model'"), "main");
    auto lines = writer->containing("Core Data store was successfully set up at: ~/.local/share/Tavro 2/Main.sqlite\n");
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.at(0).find("[INFO]"), std::string::npos);
    EXPECT_EQ(AppURL::store(), file);
    EXPECT_EQ(AppURL::store(), AppURL::store());
}

TEST_F(SetUpTest, DataHomeComesFromTheEnvironment)
{
    auto data = std::filesystem::path(home.path()) / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(AppURL::store(), data / "Tavro 2" / "Main.sqlite");
    EXPECT_EQ(mode(data / "Tavro 2"), 0700u);
}

TEST_F(SetUpTest, GarbageIsMovedAsideAndAnEmptyStoreMade)
{
    std::filesystem::create_directories(folder());
    std::string garbage(4096, '\0');
    for (std::size_t index = 0; index < garbage.size(); ++index)
        garbage[index] = static_cast<char>(index * 37 + 11);
    std::ofstream(folder() / "Main.sqlite", std::ios::binary) << garbage;

    setUpAndWait();
    EXPECT_EQ(writer->containing("[ERROR] Core Data store failed to set up with error: SQLite error").size(), 1u);
    EXPECT_EQ(writer->containing("[INFO] Attempting to remove old storage files and recreate it at: ~/.local/share/Tavro 2/Main.sqlite\n").size(), 1u);
    EXPECT_EQ(writer->containing("[INFO] The old storage files were kept as: ~/.local/share/Tavro 2/Main.sqlite.broken-").size(), 1u);
    EXPECT_EQ(writer->containing("[INFO] Core Data store was successfully recreated up at: ~/.local/share/Tavro 2/Main.sqlite\n").size(), 1u);

    std::vector<std::filesystem::path> aside;
    for (auto& entry : std::filesystem::directory_iterator(folder())) {
        if (entry.path().filename().string().starts_with("Main.sqlite.broken-"))
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(contents(aside[0]), garbage);
    auto stack = platform::store::DataStack::defaultStack();
    EXPECT_EQ(stack->mainContext().fetchCount(platform::store::FetchRequest { "Media", {}, {} }), 0);
}

TEST_F(SetUpTest, FailuresOfTheRecreateStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto failure = [](int) { return std::make_exception_ptr(platform::store::StoreError(platform::store::StoreError::Kind::sqlite, "disk I/O error", 10)); };
    DataStack::setSeams({ .addStorage = failure, .moveAside = nullptr });
    EXPECT_DEATH(setUpAndWait(), "Couldn't configure Core Data database, please contact the support\u2026");

    DataStack::setSeams({ .addStorage = [](int attempt) {
        return attempt == 1 ? std::make_exception_ptr(platform::store::StoreError(platform::store::StoreError::Kind::sqlite, "first", 1)) : nullptr;
    },
        .moveAside = [] { return std::make_exception_ptr(std::runtime_error("Permission denied")); } });
    EXPECT_DEATH(setUpAndWait(), "Couldn't remove old storage files with following error, please contact the support: Permission denied");
    DataStack::setSeams({});
}

TEST(FileManagerRemove, MissingItemIsNoError)
{
    support::TemporaryDirectory folder;
    EXPECT_NO_THROW(removeItemIfExists(folder.file("missing")));
    std::ofstream(folder.file("present")) << "x";
    removeItemIfExists(folder.file("present"));
    EXPECT_FALSE(std::filesystem::exists(folder.file("present")));
}

TEST_F(SetUpTest, TemporaryFolderIsPrivateAndOnTheItemsFilesystem)
{
    auto item = folder() / "Main.sqlite";
    std::filesystem::create_directories(folder());
    auto temporary = AppURL::temporary(item);
    EXPECT_EQ(mode(temporary), 0700u);
    EXPECT_EQ(temporary.parent_path(), std::filesystem::path(home.path()) / ".cache/Tavro 2/Temporary");
    EXPECT_NE(AppURL::temporary(item), temporary);
    EXPECT_THROW(AppURL::temporary("/proc/nonexistent/x/y"), std::filesystem::filesystem_error);
}
