#include "Persist/Document/Package.hpp"
#include "Persist/Document/PackageTestSupport.hpp"
#include "Persist/PersistTestSupport.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"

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

using namespace persist::document;
namespace fs = std::filesystem;

// Reads the helper's reports until `bound` has passed or it says "ready" (when
// `untilReady`); returns what it read.
std::string readFor(int descriptor, std::chrono::milliseconds bound, bool untilReady)
{
    std::string received;
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
        pollfd entry { descriptor, POLLIN, 0 };
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        if (::poll(&entry, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[64];
        auto count = ::read(descriptor, buffer, sizeof buffer);
        if (count <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(count));
        if (untilReady && received.find("ready\n") != std::string::npos)
            break;
    }
    return received;
}

// Starts the saving helper on `package`, lets it save for `after` once it is ready,
// and kills it.
void saveAndKill(const fs::path& package, std::chrono::milliseconds after)
{
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    std::string helper = TAVRO_SAVE_HELPER, path = package.string(), descriptor = "3";
    char* arguments[] = { helper.data(), path.data(), descriptor.data(), nullptr };
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, helper.c_str(), &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    EXPECT_NE(readFor(pipe[0], std::chrono::seconds(60), true).find("ready\n"), std::string::npos);
    readFor(pipe[0], after, false);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the helper ended by itself: " << status;
    ::close(pipe[0]);
}

class PackageKillTest : public persisttest::HomeTest { };

// Each round saves 24 MiB in an instrumented helper; under a sanitizer fewer rounds
// keep the test within its time, the plain build runs them all.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int killRounds = 6;
#else
constexpr int killRounds = 30;
#endif

TEST_F(PackageKillTest, AKilledSaveLeavesAWholePackageAndTheNextSaveCleansUp)
{
    auto root = fs::path(home.path());
    auto package = root / "Item.tavro";
    auto composition = studio::Composition::make();
    std::map<std::string, std::vector<std::uint8_t>> originals;
    for (int frames : { 70, 72, 74 }) {
        auto name = "movie-" + std::to_string(frames) + ".mov";
        fs::create_directories(root / "in");
        fs::copy_file(packagetest::largeMovie(frames), root / "in" / name);
        originals[name] = packagetest::contents(root / "in" / name);
        ASSERT_GT(originals[name].size(), 8'000'000u);
        composition->add(studio::Track::make(studio::QuickTime::make(root / "in" / name)));
    }
    auto first = PackageFileWrapper::make(std::nullopt);
    first->wrap(*composition);
    first->wrap(Configuration {});
    first->write(package, std::nullopt);

    std::mt19937 random(20261214);
    for (int round = 0; round < killRounds; ++round) {
        SCOPED_TRACE(round);
        saveAndKill(package, std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 150)(random)));

        auto opened = PackageFileWrapper::make(package);
        std::shared_ptr<studio::Composition> reopened;
        ASSERT_NO_THROW(reopened = opened->composition());
        ASSERT_NO_THROW(EXPECT_TRUE(opened->configurationModel()));
        EXPECT_EQ(reopened->tracks().size(), 3u);
        for (auto& [name, bytes] : originals)
            EXPECT_TRUE(packagetest::contents(package / "Library" / name) == bytes) << name;

        auto again = PackageFileWrapper::make(std::nullopt, opened->audiovisualFileWrappers());
        again->wrap(*reopened);
        again->wrap(Configuration {});
        again->write(package, package);
        for (auto& entry : fs::directory_iterator(root))
            EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << entry.path();
    }
}

}}
