#include "Platform/Store/CrashRows.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/Store/RawSQLite.hpp"
#include "Platform/Store/SecretStore.hpp"
#include "Platform/Store/TestModel.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::store;
using namespace storetest;

// Starts the helper (spawned: fork and exec in one, never a bare fork of this
// multithreaded process), collects its reports for `runFor` from the moment it
// has opened the store, then kills it.
std::set<std::int64_t> runAndKill(const std::string& file, std::chrono::milliseconds runFor, std::string mode = "store")
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    std::string helper = TAVRO_STORE_CRASH_HELPER;
    std::string descriptor = "3";
    char* arguments[] = { helper.data(), const_cast<char*>(file.c_str()), descriptor.data(), mode.data(), nullptr };
    pid_t child = 0;
    int spawned = posix_spawn(&child, helper.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    EXPECT_EQ(spawned, 0);

    std::string received;
    auto readAvailable = [&](int timeout) {
        pollfd entry { pipe[0], POLLIN, 0 };
        if (::poll(&entry, 1, timeout) <= 0)
            return false;
        char buffer[4096];
        auto count = ::read(pipe[0], buffer, sizeof buffer);
        if (count <= 0)
            return false;
        received.append(buffer, static_cast<std::size_t>(count));
        return true;
    };
    auto opened = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < opened)
        readAvailable(1000);
    EXPECT_NE(received.find("ready\n"), std::string::npos);
    received.erase(0, received.find('\n') + 1);
    auto deadline = std::chrono::steady_clock::now() + runFor;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now())
        readAvailable(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the helper ended on its own with " << status;
    while (readAvailable(0)) { }
    ::close(pipe[0]);

    std::set<std::int64_t> reported;
    std::size_t start = 0;
    for (auto end = received.find('\n'); end != std::string::npos; start = end + 1, end = received.find('\n', start))
        reported.insert(std::stoll(received.substr(start, end - start)));
    return reported;
}

class StoreCrashTest : public support::EventLoopTest { };

TEST_F(StoreCrashTest, KilledWritersLeaveEveryReportedTransactionWholeAndNoneInPart)
{
    support::TemporaryDirectory folder;
    auto file = folder.file("Main.sqlite");
    std::mt19937 random(2026);
    std::set<std::int64_t> allReported;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto reported = runAndKill(file, std::chrono::milliseconds(20 + random() % 281));
        allReported.insert(reported.begin(), reported.end());

        {
            RawSQLite raw(file);
            EXPECT_EQ(raw.scalar("PRAGMA integrity_check"), "ok");
        }
        auto stack = DataStack::make(testChain());
        stack->addStorageAndWait(SQLiteStore { file });
        std::map<std::int64_t, std::int64_t> rowsPerTransaction;
        std::map<std::int64_t, std::int64_t> declared;
        for (auto& item : stack->mainContext().fetchAll(From<Item>())) {
            auto rank = *item->integer("rank");
            auto score = *item->real("score");
            rowsPerTransaction[rank] += 1;
            declared[rank] = static_cast<std::int64_t>(score);
            EXPECT_EQ(item->string("link"), crashChecksum(*item->string("title"), rank, score, *item->data("thumbnail")));
        }
        for (auto& [transaction, rows] : rowsPerTransaction)
            EXPECT_EQ(rows, declared[transaction]) << "transaction " << transaction << " is there in part";
        for (auto transaction : allReported)
            EXPECT_TRUE(rowsPerTransaction.contains(transaction)) << "reported transaction " << transaction << " is missing";
        if (HasFailure())
            break;
    }
    EXPECT_GT(allReported.size(), 0u);
}

TEST(SecretFileCrash, KilledWriterLeavesTheOldOrTheNewFile)
{
    support::TemporaryDirectory folder;
    auto file = folder.file("config/Secrets.json");
    std::mt19937 random(3);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        runAndKill(file, std::chrono::milliseconds(5 + random() % 60), "secrets");
        SecretStore secrets(SecretStore::fileBackend(file));
        auto value = secrets.read("secret");
        ASSERT_TRUE(value);
        ASSERT_EQ(value->size(), 64u * 1024);
        EXPECT_EQ(value->find_first_not_of(value->front()), std::string::npos);
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SecretFileCrash, TemporariesOfKilledWritersGoWhenStaleAndStayWhileFresh)
{
    support::TemporaryDirectory folder;
    auto file = folder.file("config/Secrets.json");
    {
        SecretStore secrets(SecretStore::fileBackend(file));
        secrets.write("secret", "old");
    }
    auto stale = std::filesystem::path(file).parent_path() / ".Secrets.json.Ab12Cd";
    auto fresh = std::filesystem::path(file).parent_path() / ".Secrets.json.Ef34Gh";
    auto unrelated = std::filesystem::path(file).parent_path() / ".Other.json.Ab12Cd";
    for (auto& path : { stale, fresh, unrelated })
        std::ofstream(path) << "{\"secret\":\"torn";
    auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10);
    std::filesystem::last_write_time(stale, longAgo);
    std::filesystem::last_write_time(unrelated, longAgo);

    SecretStore secrets(SecretStore::fileBackend(file));
    EXPECT_EQ(secrets.read("secret"), "old");
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(unrelated));
}

}}
