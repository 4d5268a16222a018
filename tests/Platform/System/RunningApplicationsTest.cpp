#include "Platform/System/RunningApplications.hpp"

#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::system::RunningApplication;

// One running copy of the helper, registered under `identifier` in `runtime`.
class Copy {
public:
    Copy(const std::string& runtime, const std::string& identifier)
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        m_process.setProcessEnvironment(environment);
        m_process.start(TAVRO_INSTANCE_HELPER, { QString::fromStdString(identifier) });
        EXPECT_TRUE(m_process.waitForStarted(10000));
        m_registered = readLine() == "registered";
    }
    ~Copy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool registered() const { return m_registered; }
    pid_t pid() const { return static_cast<pid_t>(m_process.processId()); }

    // "<pid> <identifier>" lines of the copy's own list.
    std::vector<std::string> list()
    {
        m_process.write("list\n");
        std::vector<std::string> lines;
        for (auto line = readLine(); line != "end" && !line.empty(); line = readLine())
            lines.push_back(line);
        return lines;
    }
    std::string current()
    {
        m_process.write("current\n");
        return readLine();
    }
    void exitNormally()
    {
        m_process.write("exit\n");
        EXPECT_TRUE(m_process.waitForFinished(10000));
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    }
    void killHard()
    {
        m_process.kill(); // SIGKILL: no exit handler runs
        EXPECT_TRUE(m_process.waitForFinished(10000));
    }

private:
    std::string readLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return {};
        }
        return m_process.readLine().trimmed().toStdString();
    }

    QProcess m_process;
    bool m_registered = false;
};

class RunningApplications : public support::EventLoopTest {
protected:
    fs::path instances() const { return fs::path(runtime.path()) / "Tavro 2" / "Instances"; }
    static std::string line(pid_t pid, const std::string& identifier) { return std::to_string(pid) + " " + identifier; }

    support::TemporaryDirectory runtime;
};

TEST_F(RunningApplications, TwoCopiesListEachOtherAndTheSurvivorSeesEachEnd)
{
    Copy studio(runtime.path(), "com.tavro.studio");
    Copy beta(runtime.path(), "com.tavro.studio-beta");
    ASSERT_TRUE(studio.registered());
    ASSERT_TRUE(beta.registered());
    auto both = std::vector<std::string> { line(studio.pid(), "com.tavro.studio"), line(beta.pid(), "com.tavro.studio-beta") };
    std::sort(both.begin(), both.end(), [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    EXPECT_EQ(studio.list(), both);
    EXPECT_EQ(beta.list(), both);
    EXPECT_EQ(studio.current(), line(studio.pid(), "com.tavro.studio"));

    struct stat status {};
    ASSERT_EQ(::stat(instances().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(instances().parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // This process watches as a third party would: once through the folder alone (its
    // poll never comes within the test), once with the usual poll.
    struct Watcher {
        std::shared_ptr<platform::system::RunningApplications> applications;
        std::vector<std::vector<RunningApplication>> delivered;
        bool listed(const std::vector<pid_t>& pids) const
        {
            if (delivered.empty())
                return false;
            std::vector<pid_t> last;
            for (const auto& entry : delivered.back())
                last.push_back(entry.processIdentifier);
            return last == pids;
        }
    };
    Watcher folderOnly { platform::system::RunningApplications::make(instances(), std::chrono::hours(24)), {} };
    Watcher polling { platform::system::RunningApplications::make(instances()), {} };
    std::vector<platform::reactive::DisposablePtr> subscriptions;
    for (auto* watcher : { &folderOnly, &polling })
        subscriptions.push_back(watcher->applications->changes().observeValues(
            [watcher](const std::vector<RunningApplication>& list) { watcher->delivered.push_back(list); }));

    beta.exitNormally();
    EXPECT_TRUE(support::pumpUntil([&] { return folderOnly.listed({ studio.pid() }); }, 60s)) << "a normal exit is seen in the folder, without a poll";
    EXPECT_FALSE(fs::exists(instances() / std::to_string(beta.pid())));

    auto studioPid = studio.pid();
    studio.killHard();
    EXPECT_TRUE(fs::exists(instances() / std::to_string(studioPid)));
    EXPECT_TRUE(support::pumpUntil([&] { return polling.listed({}); }, 60s)) << "after SIGKILL, by the poll";
    EXPECT_FALSE(fs::exists(instances() / std::to_string(studioPid)));
    for (auto& subscription : subscriptions)
        subscription->dispose();
}

TEST_F(RunningApplications, AStaleFileWithAFreeLockIsRemoved)
{
    fs::create_directories(instances());
    fs::permissions(instances().parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(instances(), fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(instances() / "4194000") << "com.tavro.studio\n12345\n";
    std::ofstream(instances() / "notes.txt") << "not a copy";
    auto applications = platform::system::RunningApplications::make(instances());
    EXPECT_TRUE(applications->runningApplications().empty());
    EXPECT_FALSE(fs::exists(instances() / "4194000"));
    EXPECT_TRUE(fs::exists(instances() / "notes.txt"));
}

TEST_F(RunningApplications, ThisProcessRegistersOnceAndIsItsOwnEntry)
{
    auto applications = platform::system::RunningApplications::make(instances());
    ASSERT_TRUE(applications->registerCurrent("com.tavro.studio"));
    EXPECT_TRUE(applications->registerCurrent("com.tavro.studio"));
    auto own = applications->current();
    EXPECT_EQ(own.processIdentifier, ::getpid());
    EXPECT_EQ(own.bundleIdentifier, "com.tavro.studio");
    EXPECT_EQ(own.startTime, platform::system::processStartTime(::getpid()));
    auto list = applications->runningApplications();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], own);
    EXPECT_EQ(list[0].bundleIdentifier, "com.tavro.studio");
    // The lock is the process's: another folder cannot take a second registration.
    support::TemporaryDirectory other;
    EXPECT_FALSE(platform::system::RunningApplications::make(fs::path(other.path()) / "Tavro 2" / "Instances")->registerCurrent("x"));
}

TEST_F(RunningApplications, ASymlinkedOrForeignFolderIsRefused)
{
    support::TemporaryDirectory elsewhere;
    // "Tavro 2" pointing elsewhere: nothing is made or listed through it.
    fs::create_directory_symlink(elsewhere.path(), fs::path(runtime.path()) / "Tavro 2");
    Copy copy(runtime.path(), "com.tavro.studio");
    EXPECT_FALSE(copy.registered());
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    fs::create_directories(fs::path(elsewhere.path()) / "Instances");
    EXPECT_TRUE(platform::system::RunningApplications::make(instances())->runningApplications().empty());
}

TEST(RunningApplicationEntry, EqualByProcessAndStartTime)
{
    RunningApplication a { "com.tavro.studio", 10, 500 };
    RunningApplication b { std::nullopt, 10, 500 };
    RunningApplication reused { "com.tavro.studio", 10, 900 };
    EXPECT_EQ(a, b);
    EXPECT_NE(a, reused);
    EXPECT_FALSE(platform::system::processStartTime(0));
}

}}
