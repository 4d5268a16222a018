#include "Tavro/Intel/Intel.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"

#include "../Application/PreferencesTestSupport.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Network/JSON.hpp"
#include "Platform/System/Telemetry/TelemetryClient.hpp"
#include "Platform/System/Workspace.hpp"
#include "Shared/MainBundle.hpp"
#include "Support/EventLoop.hpp"
#include "Support/FakeHTTPServer.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Intel/Intel.Analytics.hpp"
#include "Tavro/Intel/Intel.Device.hpp"
#include "Vistrel/Screen/Screen.Observer.hpp"

#include <chrono>
#include <fstream>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::display::FakeScreenSource;

class IntelCenter : public tavro::test::PreferencesTest {
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        support::EventLoop::application();
        auto const saved = std::getenv("XDG_DATA_HOME");
        previousData = saved ? std::optional<std::string>(saved) : std::nullopt;
        ::setenv("XDG_DATA_HOME", (fs::path(data.path()) / "data").c_str(), 1);

        auto const ticks = platform::system::HostFacts::clockTicks();
        write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU\n");
        for (int index = 0; index < 8; ++index)
            fs::create_directories(fs::path(root.path()) / ("sys/devices/system/cpu/cpu" + std::to_string(index)));
        write("proc/uptime", "100.00 0.00\n");
        write("proc/self/task/1/stat", "1 (t) R 1 2 3 4 5 6 7 8 9 10 " + std::to_string(5 * ticks) + " " + std::to_string(5 * ticks)
                + " 0 0 20 0 1 0 " + std::to_string(20 * ticks) + " 0\n");
        write("proc/stat", "cpu 100 50 50 800 0 0 0\n");
        write("proc/meminfo", "MemTotal: 16777216 kB\nMemFree: 1048576 kB\nInactive: 1048576 kB\n");
        write("proc/self/status", "RssAnon: 10240 kB\nVmSwap: 0 kB\n");
        write("sys/devices/virtual/dmi/id/product_name", "Test Machine\n");
        fs::create_directories(fs::path(root.path()) / "sys/class/power_supply");

        screens = FakeScreenSource::make({ { "eDP-1", { { 0, 0 }, { 1440, 900 } }, 2.0, 60.0, true } });
        device = tavro::Device::make(root.path(),
            [](const fs::path&) { return platform::system::Volume { 500'000'000'001, 100'000'000'000, 1 }; }, screens);
        support::FakeReply reply;
        reply.body = "{}";
        server.route("POST", "/v1/events", reply);
        client = platform::system::TelemetryClient::make({ telemetry.path(), "", "9.9.9", false });
        analytics = tavro::Analytics::make(client);
        workspace = platform::foundation::NotificationCenter::make();
        notifications = platform::foundation::NotificationCenter::make();
        center = makeCenter(std::nullopt);
    }

    // A centre over the fixture's parts whose client sends to `endpoint` (the build's when none).
    std::shared_ptr<tavro::IntelCenter> makeCenter(std::optional<std::string> endpoint) const
    {
        return tavro::IntelCenter::make(
            { device, client, analytics, workspace, notifications, tavro::Diagnostics::makeWithoutForwarding(), std::move(endpoint) });
    }

    void TearDown() override
    {
        center.reset();
        shared::setMainBundle(nullptr);
        if (previousData)
            ::setenv("XDG_DATA_HOME", previousData->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        PreferencesTest::TearDown();
    }

    void write(const fs::path& relative, const std::string& text) const
    {
        auto const file = fs::path(root.path()) / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // The messages of the collected lines at one level ("<time> [LEVEL] <message>\n").
    std::vector<std::string> messages(const std::string& level) const
    {
        std::vector<std::string> found;
        auto const marker = " [" + level + "] ";
        for (auto const& line : logLines()) {
            auto const at = line.find(marker);
            if (at != std::string::npos)
                found.push_back(line.substr(at + marker.size(), line.size() - at - marker.size() - 1));
        }
        return found;
    }

    support::TemporaryDirectory root;
    support::TemporaryDirectory data;
    support::TemporaryDirectory telemetry;
    support::FakeHTTPServer server;
    std::shared_ptr<FakeScreenSource> screens;
    std::shared_ptr<tavro::Device> device;
    std::shared_ptr<platform::system::TelemetryClient> client;
    std::shared_ptr<tavro::Analytics> analytics;
    std::shared_ptr<platform::foundation::NotificationCenter> workspace;
    std::shared_ptr<platform::foundation::NotificationCenter> notifications;
    std::shared_ptr<tavro::IntelCenter> center;
    std::optional<std::string> previousData;
};

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto const end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

TEST_F(IntelCenter, ReportOfTheMachine)
{
    auto const lines = split(center->report(true), '\n');
    std::vector<std::string> const expected = {
        "System: Test Machine Linux (" + platform::system::HostFacts::kernelRelease() + ")",
        "CPU: Test CPU (8 cores), 12.5% (task), 20.0% (host)",
        "GPU: \u2026",
        "Memory: 10.0 MB (task), 2.0 GB (free), 16.0 GB (total)",
        "Storage: 0.1 TB (free), 0.5 TB (total)",
        "Display: <\"eDP-1\" main: true, scale: 2.0, frame: (0.0, 0.0, 1440.0, 900.0), bounds: (0.0, 0.0, 1440.0, 900.0), "
        "color space: \"unknown\", refresh rate: \"60.0 Hz\">",
        "Power: none",
    };
    EXPECT_EQ(lines, expected);
    std::string single;
    for (auto const& line : expected)
        single += (single.empty() ? "" : ", ") + line;
    EXPECT_EQ(center->report(false), single);
    EXPECT_EQ(center->report(), single);
    EXPECT_TRUE(messages("ERROR").empty());

    write("sys/class/drm/card0/device/vendor", "0x8086\n");
    write("sys/class/drm/card0/device/device", "0x3e9b\n");
    write("sys/class/drm/card1/device/vendor", "0x1af4\n");
    write("sys/class/drm/card1/device/device", "0x1050\n");
    EXPECT_EQ(center->gpuSummary(), "card0, card1");
}

TEST_F(IntelCenter, UnreadableFactsShowThePlaceholder)
{
    fs::remove(fs::path(root.path()) / "proc/cpuinfo");
    // A power-source folder that cannot be opened.
    fs::remove_all(fs::path(root.path()) / "sys/class/power_supply");
    write("sys/class/power_supply", "not a folder");
    auto const lines = split(center->report(true), '\n');
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "CPU: \u2026, 12.5% (task), 20.0% (host)");
    EXPECT_EQ(lines[6], "Power: \u2026");
    EXPECT_EQ(messages("ERROR"), (std::vector<std::string> {
        "Failed getting CPU name with error: No such file or directory",
        "Failed getting power devices with error: Cannot copy power sources info.",
    }));
}

TEST_F(IntelCenter, NoPowerSourceFolderMeansNoPowerSources)
{
    fs::remove_all(fs::path(root.path()) / "sys/class/power_supply");
    auto const lines = split(center->report(true), '\n');
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[6], "Power: none");
    EXPECT_TRUE(messages("ERROR").empty());
}

TEST_F(IntelCenter, StartConfiguresTheClientFirstAndLogsTheLaunchOnce)
{
    center = makeCenter(server.baseURL());
    center->start();
    EXPECT_TRUE(center->isStarted());
    tavro::Analytics::Event::Announcement::Feedback::display();
    analytics->track(tavro::Analytics::Event::Announcement::Feedback::display());
    client->flush();
    ASSERT_TRUE(support::pumpUntil([&] { return server.requestCount() == 1; }, 60s));
    EXPECT_EQ(server.requests().at(0).header("App-Secret"), "9c2e7d10-3b6f-4e21-a7d8-b05f1c93e42a");

    auto const info = messages("INFO");
    ASSERT_EQ(info.size(), 3u);
    EXPECT_TRUE(info[0].starts_with("Application v")) << info[0];
    EXPECT_TRUE(info[0].ends_with(" with Direct Download distribution finished launching.")) << info[0];
    EXPECT_TRUE(info[1].starts_with("Application location: ")) << info[1];
    // One line, so that every line of the log has its time and level.
    EXPECT_EQ(info[2].find('\n'), std::string::npos) << info[2];
    EXPECT_TRUE(info[2].starts_with("System summary: System: ")) << info[2];
    EXPECT_NE(info[2].find(", CPU: Test CPU"), std::string::npos) << info[2];
    EXPECT_NE(info[2].find(", Power: "), std::string::npos) << info[2];

    center->start();
    EXPECT_EQ(messages("INFO").size(), 3u);
    EXPECT_FALSE(logLines().empty());
    for (auto const& line : logLines())
        EXPECT_EQ(line.find("9c2e7d10"), std::string::npos) << line;
}

// A file in the user's configuration folder cannot point the events elsewhere: the
// endpoint is the build's.
TEST_F(IntelCenter, AUserFileDoesNotChangeTheEndpoint)
{
    support::FakeHTTPServer elsewhere;
    support::FakeReply reply;
    reply.body = "{}";
    elsewhere.route("POST", "/v1/events", reply);
    center = makeCenter(server.baseURL());
    fs::create_directories(fs::path(config.path()) / "Tavro 2");
    std::ofstream(fs::path(config.path()) / "Tavro 2" / "Telemetry.json")
        << "{\"endpoint\": \"" << elsewhere.baseURL() << "\", \"appSecret\": \"other\"}";
    center->start();
    analytics->track(tavro::Analytics::Event::Announcement::Feedback::display());
    client->flush();
    ASSERT_TRUE(support::pumpUntil([&] { return server.requestCount() == 1; }, 60s));
    EXPECT_EQ(server.requests().at(0).header("App-Secret"), "9c2e7d10-3b6f-4e21-a7d8-b05f1c93e42a");
    client->sync();
    EXPECT_EQ(elsewhere.arrivedCount(), 0u);
}

TEST_F(IntelCenter, UsageSharingOffSendsNothing)
{
    tavro::Preferences::general().shareCrashAndUsageData->set(false);
    center = makeCenter(server.baseURL());
    center->start();
    analytics->track(tavro::Analytics::Event::Announcement::Feedback::display());
    client->flush();
    client->sync();
    EXPECT_EQ(server.arrivedCount(), 0u);
}

TEST_F(IntelCenter, LaunchLineNamesTheVersionsNumbers)
{
    struct Case {
        const char* shortVersion;
        const char* version;
        const char* line;
    };
    // Numbers only: no pre-release, no build counter; unparsable is "MISSING".
    Case const cases[] = {
        { "2.6.1", "20601.345", "Application v2.6.1 with " },
        { "0.1.0", "00100.0", "Application v0.1.0 with " },
        { "2.6.1-rc", "20601.7", "Application v2.6.1 with " },
        { "2.6", "20600.1", "Application vMISSING with " },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.shortVersion);
        log.emplace();
        platform::foundation::PropertyList::Dictionary info;
        info.set("CFBundleIdentifier", "com.tavro.studio");
        info.set("CFBundleShortVersionString", c.shortVersion);
        info.set("CFBundleVersion", c.version);
        shared::setMainBundle(petrin::Bundle::make(std::optional(info)));
        auto const fresh = makeCenter(std::nullopt);
        fresh->start();
        auto const line = messages("INFO").at(0);
        EXPECT_TRUE(line.starts_with(c.line)) << line;
    }
}

TEST_F(IntelCenter, SleepWakeAndScreenChangesAreLogged)
{
    center->start();
    log.emplace();
    for (auto const name : { platform::system::workspaceWillSleepNotification, platform::system::workspaceDidWakeNotification,
             platform::system::workspaceScreensDidSleepNotification, platform::system::workspaceScreensDidWakeNotification })
        workspace->post(std::string(name));
    notifications->post(std::string(vistrel::didChangeVisibleScreenParametersNotification));
    screens->setMonitors({ { "HDMI-1", { { 0, 0 }, { 1920, 1080 } }, 1.0, 60.0, true } }, false);
    notifications->post(std::string(vistrel::didChangeVisibleScreenParametersNotification));

    auto const info = messages("INFO");
    ASSERT_EQ(info.size(), 6u);
    EXPECT_EQ(info[0], "Received NSWorkspaceWillSleepNotification notification.");
    EXPECT_EQ(info[1], "Received NSWorkspaceDidWakeNotification notification.");
    EXPECT_EQ(info[2], "Received NSWorkspaceScreensDidSleepNotification notification.");
    EXPECT_EQ(info[3], "Received NSWorkspaceScreensDidWakeNotification notification.");
    std::string const prefix = "Received NSApplicationDidChangeVisibleScreenParametersNotification notification, displays: <\"";
    EXPECT_TRUE(info[4].starts_with(prefix + "eDP-1\"")) << info[4];
    EXPECT_TRUE(info[5].starts_with(prefix + "HDMI-1\"")) << info[5];
}

TEST_F(IntelCenter, ReportFromManyThreadsAtOnce)
{
    center->start();
    std::atomic<bool> wrong { false };
    {
        std::vector<std::jthread> threads;
        for (int index = 0; index < 8; ++index) {
            threads.emplace_back([&] {
                for (int round = 0; round < 20; ++round) {
                    auto const lines = split(center->report(true), '\n');
                    char const* prefixes[] = { "System: ", "CPU: ", "GPU: ", "Memory: ", "Storage: ", "Display: ", "Power: " };
                    if (lines.size() != 7)
                        wrong = true;
                    for (std::size_t line = 0; line < std::min<std::size_t>(7, lines.size()); ++line)
                        wrong = wrong || !lines[line].starts_with(prefixes[line]);
                }
            });
        }
        for (int round = 0; round < 20; ++round)
            notifications->post(std::string(vistrel::didChangeVisibleScreenParametersNotification));
    }
    EXPECT_FALSE(wrong);
}

}}
