#include "Persist/Model/AppURL.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/FileManager.Remove.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Store/StoreError.hpp"

#include "Persist/Migration/MigrationTestSupport.hpp"
#include "Persist/PersistTestSupport.hpp"
#include "Platform/Store/RawSQLite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist;
using namespace persisttest;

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
    void setUpAndWait(DataStack::Seams seams = {})
    {
        DataStack::setUp(
            [this] {
                EXPECT_TRUE(platform::foundation::MainQueue::isMainThread());
                EXPECT_TRUE(platform::store::DataStack::defaultStack());
                ++completions;
            },
            {}, std::move(seams));
        ASSERT_TRUE(support::pumpUntil([&] { return completions > 0; }, std::chrono::seconds(60)));
        support::EventLoop::processPending();
        EXPECT_EQ(completions, 1);
    }

    std::filesystem::path folder() const { return std::filesystem::path(home.path()) / ".local/share/Tavro 2"; }

    // Starts the set-up with a failure handler that keeps what it is told.
    void setUpKeepingFailure(DataStack::Seams seams = {})
    {
        DataStack::setUp(
            [this] { ++completions; },
            [this](DataStack::SetUpFailure reported) {
                EXPECT_TRUE(platform::foundation::MainQueue::isMainThread());
                failure = std::move(reported);
            },
            std::move(seams));
    }

    // The names in the store's folder, to prove that nothing was moved or deleted
    // (SQLite's own "-wal" and "-shm" files come and go with its connections).
    std::vector<std::string> folderNames() const
    {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(folder())) {
            auto name = entry.path().filename().string();
            if (!name.ends_with("-wal") && !name.ends_with("-shm"))
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    int completions = 0;
    std::optional<DataStack::SetUpFailure> failure;
};

// Another program holding the library file with SQLite's own exclusive lock, as a
// second copy or a database browser would.
class LockingClient {
public:
    explicit LockingClient(const std::filesystem::path& file)
    {
        // A client that ended early must fail the test, not kill it.
        std::signal(SIGPIPE, SIG_IGN);
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            const char* script = "import sqlite3, sys\n"
                                 "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                 "c.execute('PRAGMA locking_mode=EXCLUSIVE')\n"
                                 "c.execute('BEGIN EXCLUSIVE')\n"
                                 "print('locked', flush=True)\n"
                                 "sys.stdin.readline()\n"
                                 "c.execute('COMMIT')\n"
                                 "c.close()\n";
            ::execlp("python3", "python3", "-c", script, file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_input = toChild[1];
        m_output = fromChild[0];
    }

    ~LockingClient() { release(); }

    // Blocks until the client says it holds the lock.
    bool waitUntilLocked()
    {
        std::string said;
        char byte = 0;
        while (::read(m_output, &byte, 1) == 1 && byte != '\n')
            said += byte;
        return said == "locked";
    }

    // Lets the lock go and waits for the client to end; its exit status.
    int release()
    {
        if (m_pid <= 0)
            return -1;
        [[maybe_unused]] auto written = ::write(m_input, "\n", 1);
        ::close(m_input);
        ::close(m_output);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
};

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
    auto failure = [](int) { return std::make_exception_ptr(platform::store::StoreError(platform::store::StoreError::Kind::sqlite, "database disk image is malformed", 11)); };
    EXPECT_DEATH(setUpAndWait({ .addStorage = failure, .moveAside = nullptr }),
        "Couldn't configure Core Data database, please contact the support\u2026");

    const DataStack::Seams refusedMove { .addStorage = [](int attempt) {
        return attempt == 1 ? std::make_exception_ptr(platform::store::StoreError(platform::store::StoreError::Kind::sqlite, "file is not a database", 26)) : nullptr;
    },
        .moveAside = [] { return std::make_exception_ptr(std::runtime_error("Permission denied")); } };
    EXPECT_DEATH(setUpAndWait(refusedMove), "Couldn't remove old storage files with following error, please contact the support: Permission denied");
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

TEST_F(SetUpTest, StoreLockedByAnotherProgramIsTriedAgainThenReportedUntouched)
{
    auto file = AppURL::store();
    persisttest::storeAt(file, "2.6.0");
    // The fixture's connections close once their last deliveries have run.
    support::EventLoop::processPending();
    LockingClient client(file);
    ASSERT_TRUE(client.waitUntilLocked());
    auto before = folderNames();

    setUpKeepingFailure({ .busyWindow = std::chrono::milliseconds(1500), .busyTimeout = std::chrono::milliseconds(100) });
    ASSERT_TRUE(support::pumpUntil([&] { return failure || completions > 0; }, std::chrono::minutes(2)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(failure->file, file);
    EXPECT_NE(failure->reason.find("database is locked"), std::string::npos) << failure->reason;
    EXPECT_GE(writer->containing("[INFO] The library database is in use, trying again: ").size(), 1u);
    EXPECT_TRUE(writer->containing("Attempting to remove old storage files").empty());
    EXPECT_EQ(folderNames(), before);
    EXPECT_FALSE(platform::store::DataStack::defaultStack());

    ASSERT_EQ(client.release(), 0);
    failure->tryAgain();
    ASSERT_TRUE(support::pumpUntil([&] { return completions > 0; }, std::chrono::minutes(2)));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(writer->containing("[INFO] Core Data store was successfully set up at: ").size(), 1u);
    for (auto& name : folderNames())
        EXPECT_FALSE(name.starts_with("Main.sqlite.broken-")) << name;
}

// Files that cannot be written (a read-only folder, a file-size limit standing in for
// a full disk) are reported and left as they were; the set-up works once they can be.
// Each case runs in a child of its own: root ignores folder permissions, so the child
// first becomes an ordinary user, and the size limit must not reach other tests.
TEST_F(SetUpTest, StoreThatCannotBeWrittenIsReportedAndLeftAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class Case { readOnlyFolder, fileSizeLimit };
    for (auto kind : { Case::readOnlyFolder, Case::fileSizeLimit }) {
        SCOPED_TRACE(kind == Case::readOnlyFolder ? "read-only folder" : "file-size limit");
        auto check = [&] {
            auto file = AppURL::store();
            // An early version, so that opening has to write (the migration).
            persisttest::storeAt(file, "1.0.0");
            {
                storetest::RawSQLite raw(file.string());
                raw.execute("PRAGMA wal_checkpoint(TRUNCATE)");
            }
            support::EventLoop::processPending();
            auto original = contents(file);
            const bool wasRoot = ::geteuid() == 0;
            rlimit unlimited {};
            if (kind == Case::readOnlyFolder) {
                std::filesystem::remove(file.string() + "-wal");
                std::filesystem::remove(file.string() + "-shm");
                if (::geteuid() == 0) {
                    // Only the test's own folders open up for the other user: the
                    // folders above them (the system's temporary folder) are not ours.
                    const std::filesystem::path own(home.path());
                    for (auto path = folder(); path != path.root_path(); path = path.parent_path()) {
                        ::chmod(path.c_str(), 0755);
                        if (path == own)
                            break;
                    }
                    ::chmod(file.c_str(), 0644);
                    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
                        ::_exit(2);
                }
                ::chmod(folder().c_str(), 0555);
            } else {
                std::signal(SIGXFSZ, SIG_IGN);
                // Only the soft limit: raising a hard one again needs a privilege.
                ::getrlimit(RLIMIT_FSIZE, &unlimited);
                rlimit limit { 0, unlimited.rlim_max };
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            auto before = folderNames();
            setUpKeepingFailure();
            if (!support::pumpUntil([&] { return failure || completions > 0; }, std::chrono::minutes(2)) || !failure)
                ::_exit(3);
            std::fprintf(stderr, "reported: %s\n", failure->reason.c_str());
            if (failure->file != file || failure->reason.empty() || folderNames() != before || contents(file) != original)
                ::_exit(4);
            if (!writer->containing("Attempting to remove old storage files").empty())
                ::_exit(5);
            // Once the files can be written, trying again migrates the same store.
            if (kind == Case::readOnlyFolder && !wasRoot)
                ::chmod(folder().c_str(), 0700);
            if (kind == Case::fileSizeLimit)
                ::setrlimit(RLIMIT_FSIZE, &unlimited);
            // An ordinary user cannot give root's folder back its write permission.
            if (kind == Case::readOnlyFolder && wasRoot)
                ::_exit(0);
            auto first = std::move(*failure);
            failure.reset();
            first.tryAgain();
            if (!support::pumpUntil([&] { return failure || completions > 0; }, std::chrono::minutes(2)) || completions == 0) {
                std::fprintf(stderr, "again: %s\n", failure ? failure->reason.c_str() : "no answer");
                ::_exit(6);
            }
            storetest::RawSQLite raw(file.string());
            ::_exit(raw.scalar("SELECT value FROM _StoreMetadata WHERE key = 'version'") == "2.6.0" ? 0 : 7);
        };
        EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
    }
}

TEST(StoreErrorKinds, OnlyBadDataCountsAsCorruption)
{
    using platform::store::StoreError;
    struct Row {
        StoreError error;
        bool corruption;
        bool busy;
    };
    const Row rows[] = {
        { StoreError(StoreError::Kind::sqlite, "database disk image is malformed", 11), true, false },
        { StoreError(StoreError::Kind::sqlite, "file is not a database", 26), true, false },
        { StoreError(StoreError::Kind::sqlite, "corrupt index", 11 | (3 << 8)), true, false },
        { StoreError(StoreError::Kind::modelMismatch, "foreign"), true, false },
        { StoreError(StoreError::Kind::migrationFailed, "refused"), true, false },
        { StoreError(StoreError::Kind::sqlite, "database is locked", 5), false, true },
        { StoreError(StoreError::Kind::sqlite, "database table is locked", 6), false, true },
        { StoreError(StoreError::Kind::sqlite, "database is locked", 5 | (2 << 8)), false, true },
        { StoreError(StoreError::Kind::sqlite, "disk I/O error", 10), false, false },
        { StoreError(StoreError::Kind::sqlite, "database or disk is full", 13), false, false },
        { StoreError(StoreError::Kind::sqlite, "unable to open database file", 14), false, false },
        { StoreError(StoreError::Kind::sqlite, "attempt to write a readonly database", 8), false, false },
        { StoreError(StoreError::Kind::sqlite, "access permission denied", 23), false, false },
    };
    for (auto& row : rows) {
        EXPECT_EQ(row.error.isCorruption(), row.corruption) << row.error.description();
        EXPECT_EQ(row.error.isBusy(), row.busy) << row.error.description();
    }
}

}}
