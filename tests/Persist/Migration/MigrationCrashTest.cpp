#include "Persist/Migration/MigrationTestSupport.hpp"
#include "Platform/Store/RawSQLite.hpp"

#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace { namespace TAVRO_TEST_FILE {

using namespace persisttest;

// Spawns the helper on `file` (fork and exec in one) and kills it `after` its
// "ready"; returns whether it finished first.
bool migrateAndKill(const std::string& file, const std::string& secrets, std::chrono::milliseconds after)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    std::string helper = TAVRO_MIGRATION_HELPER, descriptor = "3";
    char* arguments[] = { helper.data(), const_cast<char*>(file.c_str()), const_cast<char*>(secrets.c_str()), descriptor.data(), nullptr };
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, helper.c_str(), &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);

    std::string received;
    auto readFor = [&](std::chrono::milliseconds bound) {
        auto deadline = std::chrono::steady_clock::now() + bound;
        for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
            pollfd entry { pipe[0], POLLIN, 0 };
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            if (::poll(&entry, 1, static_cast<int>(left)) <= 0)
                continue;
            char buffer[64];
            auto count = ::read(pipe[0], buffer, sizeof buffer);
            if (count <= 0)
                return;
            received.append(buffer, static_cast<std::size_t>(count));
            if (received.find("ready\n") != std::string::npos && bound > std::chrono::seconds(1))
                return;
        }
    };
    readFor(std::chrono::seconds(60));
    EXPECT_NE(received.find("ready\n"), std::string::npos);
    readFor(after);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(pipe[0]);
    return received.find("done\n") != std::string::npos;
}

class MigrationCrashTest : public support::EventLoopTest { };

TEST_F(MigrationCrashTest, KilledMigrationLeavesTheOldStoreOrTheNewOneWhole)
{
    constexpr int items = 10000;
    support::TemporaryDirectory folder;
    auto fixture = folder.file("Fixture.sqlite");
    {
        auto stack = storeAt(fixture, "1.0.0");
        stack->performSynchronous([&](Transaction& transaction) {
            auto integration = make(transaction, "Integration");
            integration->setString("typeString", std::string("Dropbox"));
            for (int index = 0; index < items; ++index) {
                auto recording = make(transaction, "Recording");
                recording->setReal("date", 1.6e9 + index);
                recording->setString("exportUrl", "file:///nowhere/" + std::to_string(index) + ".gif");
                auto sharing = make(transaction, "Sharing");
                sharing->setReal("date", 1.7e9);
                sharing->setString("urlString", "https://example.com/" + std::to_string(index));
                sharing->setRelated("integration", integration);
                sharing->setRelated("recording", recording);
            }
        });
    }
    {
        storetest::RawSQLite raw(fixture);
        raw.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::mt19937 random(5);
    int finished = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto file = folder.file("Round" + std::to_string(round) + ".sqlite");
        std::filesystem::copy_file(fixture, file);
        finished += migrateAndKill(file, folder.file("secrets.json"), std::chrono::milliseconds(random() % 1500)) ? 1 : 0;

        storetest::RawSQLite raw(file);
        EXPECT_EQ(raw.scalar("PRAGMA integrity_check"), "ok");
        auto version = raw.scalar("SELECT value FROM _StoreMetadata WHERE key = 'version'");
        if (version == "1.0.0") {
            EXPECT_EQ(raw.scalar("SELECT count(*) FROM Recording"), std::to_string(items));
            EXPECT_EQ(raw.scalar("SELECT count(*) FROM Sharing"), std::to_string(items));
        } else {
            EXPECT_EQ(version, "2.6.0");
            EXPECT_EQ(raw.scalar("SELECT count(*) FROM Media"), std::to_string(items));
            EXPECT_EQ(raw.scalar("SELECT count(*) FROM Sharing WHERE media IS NOT NULL AND serviceID = 'Dropbox'"), std::to_string(items));
        }
    }
    RecordProperty("finished", finished);
}

}}
