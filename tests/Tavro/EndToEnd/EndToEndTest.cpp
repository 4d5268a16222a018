// The built program as a user meets it, each copy a child process: launched on a
// private Xvfb with openbox over a home of its own, it records an area from the
// hotkey to a library package and a GIF, keeps to one running copy, and ends cleanly
// on SIGTERM.
#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/Xvfb.hpp"
#include "Support/XvfbInput.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <map>
#include <thread>
#include <vector>

extern char** environ;

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Checks `condition` every 50 ms until it holds or `bound` passed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A program run in the background, its output in a file.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const fs::path& output)
    {
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    bool running()
    {
        if (m_status)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
            return false;
        }
        return true;
    }
    // The exit code once it exited normally within `bound`; none otherwise.
    std::optional<int> exitCode(std::chrono::milliseconds bound)
    {
        eventually([this] { return !running(); }, bound);
        if (!m_status || !WIFEXITED(*m_status))
            return std::nullopt;
        return WEXITSTATUS(*m_status);
    }

private:
    pid_t m_pid = 0;
    std::optional<int> m_status;
};

std::string output(const std::vector<std::string>& arguments)
{
    support::TemporaryDirectory folder;
    auto file = folder.file("output.txt");
    {
        Child child(arguments, file);
        child.exitCode(30s);
    }
    return readFile(file);
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure(true);
        ::unsetenv("QT_QPA_PLATFORM");
        // No session bus: the accessibility bridge must not autolaunch one.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavro-test-session-bus", 1);
        for (auto name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
            fs::create_directories(root / name);
        ::chmod((root / "XDG_RUNTIME_DIR").c_str(), 0700);
        fs::create_directories(outputFolder);
        ::setenv("HOME", root.c_str(), 1);
        for (auto name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
            ::setenv(name, (root / name).c_str(), 1);
        ::unsetenv("TVR_INTEL");
        // The user's only setting: where exports land.
        fs::create_directories(root / "XDG_CONFIG_HOME/Tavro 2");
        ASSERT_EQ(support::run({ "python3", "-c",
                      "import plistlib, sys\n"
                      "with open(sys.argv[1], 'wb') as f:\n"
                      "    plistlib.dump({'General.OutputDirectory.Path': sys.argv[2]}, f, fmt=plistlib.FMT_BINARY)\n",
                      (root / "XDG_CONFIG_HOME/Tavro 2/Defaults.plist").string(), outputFolder.string() }),
            0);
    }

    std::unique_ptr<Child> launch(const std::string& name)
    {
        return std::make_unique<Child>(std::vector<std::string> { TAVRO2_PROGRAM }, root / (name + ".out"));
    }

    // Seconds from the first log line holding `from` to the first after it holding
    // `to`, read from the lines' "HH:MM:SS.mmm" times.
    static std::optional<double> secondsBetween(const std::string& log, const std::string& from, const std::string& to)
    {
        auto timeOfLine = [&](std::size_t at) -> std::optional<double> {
            auto start = log.rfind('\n', at);
            start = start == std::string::npos ? 0 : start + 1;
            int hours = 0, minutes = 0;
            double seconds = 0;
            if (std::sscanf(log.c_str() + start, "%*d-%*d-%*d %d:%d:%lf", &hours, &minutes, &seconds) != 3)
                return std::nullopt;
            return hours * 3600.0 + minutes * 60.0 + seconds;
        };
        auto first = log.find(from);
        if (first == std::string::npos)
            return std::nullopt;
        auto second = log.find(to, first);
        if (second == std::string::npos)
            return std::nullopt;
        auto begin = timeOfLine(first);
        auto end = timeOfLine(second);
        if (!begin || !end)
            return std::nullopt;
        return *end - *begin;
    }
    fs::path logFile() const { return root / "XDG_DATA_HOME/Tavro 2/Reports/std.log"; }
    std::string log() const { return readFile(logFile()); }
    bool logHolds(const std::string& text) const { return log().find(text) != std::string::npos; }
    // A line with `start` and, after it, `end`.
    bool lineHolds(const std::string& start, const std::string& end) const
    {
        std::istringstream lines(log());
        for (std::string line; std::getline(lines, line);) {
            auto at = line.find(start);
            if (at != std::string::npos && line.find(end, at) != std::string::npos)
                return true;
        }
        return false;
    }
    int logCount(const std::string& text) const
    {
        auto content = log();
        int count = 0;
        for (auto at = content.find(text); at != std::string::npos; at = content.find(text, at + text.size()))
            ++count;
        return count;
    }
    std::string describe(const std::string& name) const { return "std.log:\n" + log() + "\n" + name + " output:\n" + readFile(root / (name + ".out")); }

    // Launched, the store ready and the hotkeys live.
    void waitUntilReady(Child& child, const std::string& name)
    {
        ASSERT_TRUE(eventually([&] {
            return !child.running()
                || (logHolds("Core Data store was successfully set up at: ")
                    && lineHolds("Enabling ", " shortcut associated with ToggleScreenRecordingSessionCommand command."));
        }, 60s)) << describe(name);
        ASSERT_TRUE(child.running()) << describe(name);
    }

    std::vector<fs::path> filesBelow(const fs::path& folder, const std::string& extension) const
    {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file() && (extension.empty() || it->path().extension() == extension))
                found.push_back(it->path());
        }
        return found;
    }

    void stop(Child& child, const std::string& name)
    {
        ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
        EXPECT_EQ(child.exitCode(5s), std::optional<int>(0)) << describe(name);
        auto content = log();
        while (!content.empty() && content.back() == '\n')
            content.pop_back();
        auto last = content.substr(content.rfind('\n') + 1);
        EXPECT_NE(last.find("[INFO] Application is terminating…"), std::string::npos) << last;
        EXPECT_EQ(filesBelow(root / "XDG_CACHE_HOME/Tavro 2/Temporary", ""), std::vector<fs::path> {});
        EXPECT_EQ(filesBelow(root / "XDG_RUNTIME_DIR/Tavro 2/Instances", ""), std::vector<fs::path> {});
    }

    // A system tray, as the tray tests start it: the session bus is unreachable, so the
    // program's icon docks over XEmbed. Null when it did not come up.
    std::unique_ptr<Child> startTray()
    {
        auto tray = std::make_unique<Child>(std::vector<std::string> { "trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                                                       "--heighttype", "pixel", "--height", "24", "--SetDockType", "true",
                                                                       "--transparent", "false" },
                                            root / "trayer.out");
        if (!eventually([&] { return !output({ "xdotool", "search", "--onlyvisible", "--class", "trayer" }).empty(); }, 60s))
            return nullptr;
        return tray;
    }

    // Whether a visible window of `child` is the library (WM_WINDOW_ROLE "library").
    bool libraryShown(Child& child) const
    {
        std::istringstream ids(output({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(child.pid()) }));
        for (std::string id; std::getline(ids, id);) {
            if (output({ "xprop", "-id", id, "WM_WINDOW_ROLE" }).find("\"library\"") != std::string::npos)
                return true;
        }
        return false;
    }

    // The places of `child`'s visible windows on the screen, as X, Y, WIDTH and HEIGHT.
    std::vector<std::map<std::string, int>> visibleWindows(Child& child) const
    {
        std::vector<std::map<std::string, int>> windows;
        std::istringstream ids(output({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(child.pid()) }));
        for (std::string id; std::getline(ids, id);) {
            std::istringstream shell(output({ "xdotool", "getwindowgeometry", "--shell", id }));
            std::map<std::string, int> values;
            for (std::string line; std::getline(shell, line);) {
                auto equals = line.find('=');
                if (equals != std::string::npos && line.substr(0, equals) != "WINDOW" && line.substr(0, equals) != "SCREEN")
                    values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
            }
            if (values.count("X") && values.count("Y") && values.count("WIDTH") && values.count("HEIGHT"))
                windows.push_back(values);
        }
        return windows;
    }

    // The centre of `child`'s icon docked in the tray (a small window of its own).
    std::optional<std::pair<int, int>> dockedIcon(Child& child) const
    {
        for (auto& values : visibleWindows(child)) {
            if (values["WIDTH"] > 0 && values["WIDTH"] <= 48 && values["HEIGHT"] <= 48)
                return std::pair { values["X"] + values["WIDTH"] / 2, values["Y"] + values["HEIGHT"] / 2 };
        }
        return std::nullopt;
    }

    // Whether a visible window of `child` covers the screen's point x, y.
    bool showsWindowAt(Child& child, int x, int y) const
    {
        for (auto& values : visibleWindows(child)) {
            if (x >= values["X"] && x < values["X"] + values["WIDTH"] && y >= values["Y"] && y < values["Y"] + values["HEIGHT"])
                return true;
        }
        return false;
    }

    support::TemporaryDirectory home;
    fs::path root = home.path();
    fs::path outputFolder = root / "Exports";
};

TEST_F(EndToEnd, AnAreaRecordedFromTheHotkeyBecomesALibraryPackageAndAGIF)
{
    auto first = launch("first");
    waitUntilReady(*first, "first");
    // A first launch greets the user, who closes the welcome window (through the
    // window manager) before recording.
    std::string welcome;
    ASSERT_TRUE(eventually([&] {
        welcome = output({ "xdotool", "search", "--onlyvisible", "--name", "Welcome to Tavro 2" });
        return !welcome.empty();
    }, 20s)) << describe("first");
    welcome = welcome.substr(0, welcome.find('\n'));
    // The key goes to whichever window has the focus, and the window manager may not
    // have handed it over yet: ask again until the window has gone.
    auto welcomeGone = [&] { return output({ "xdotool", "search", "--onlyvisible", "--name", "Welcome to Tavro 2" }).empty(); };
    bool closed = false;
    for (int attempt = 0; attempt < 10 && !closed; ++attempt) {
        support::run({ "xdotool", "windowactivate", "--sync", welcome });
        support::run({ "xdotool", "key", "--clearmodifiers", "alt+F4" });
        closed = eventually(welcomeGone, 1500ms);
    }
    ASSERT_TRUE(closed) << describe("first");

    ASSERT_EQ(support::run({ "xdotool", "key", "ctrl+shift+6" }), 0);
    ASSERT_TRUE(eventually([&] { return logHolds("Screen recording session changed state: ready → selecting."); }, 20s)) << describe("first");
    {
        // The selector's windows map after the state line: the press waits until one
        // covers its point. The server passes the pointer's moves and buttons on in
        // the order they are made.
        ASSERT_TRUE(eventually([&] { return showsWindowAt(*first, 200, 150); }, 2min)) << describe("first");
        support::XvfbInput input;
        input.movePointer(200, 150);
        input.buttonPress(1);
        // The selector reads where the pointer is when it takes the press, which may
        // be late on a busy machine: the drag goes on once it has.
        ASSERT_TRUE(eventually([&] { return logHolds("Started making new selection"); }, 2min)) << describe("first");
        for (int step = 1; step <= 10; ++step)
            input.movePointer(static_cast<std::int16_t>(200 + 40 * step), static_cast<std::int16_t>(150 + 30 * step));
        input.buttonRelease(1);
        ASSERT_TRUE(eventually([&] { return logHolds("Finished making new selection"); }, 20s)) << describe("first");
    }
    ASSERT_EQ(support::run({ "xdotool", "key", "space" }), 0);
    ASSERT_TRUE(eventually([&] { return logHolds("→ recording."); }, 20s)) << describe("first");
    // The capture warms up after the key. The recorder checks its health at its first
    // frame and then at most once a second of its own clock: the third check comes
    // after two seconds of frames at least.
    ASSERT_TRUE(eventually([&] { return logCount("Recorder health check") >= 3; }, 2min)) << describe("first");
    ASSERT_EQ(support::run({ "xdotool", "key", "ctrl+Escape" }), 0);

    auto compositions = root / "XDG_DATA_HOME/Tavro 2/Compositions";
    std::vector<fs::path> movies, gifs;
    ASSERT_TRUE(eventually([&] {
        movies = filesBelow(compositions, ".mov");
        gifs = filesBelow(outputFolder, ".gif");
        return !movies.empty() && !gifs.empty();
    }, 60s)) << describe("first");
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_EQ(movies.front().parent_path().filename(), "Library");
    EXPECT_EQ(movies.front().parent_path().parent_path().extension(), ".tavro");
    auto probe = [](const fs::path& file, const std::string& entries) {
        return support::ffprobe({ "-select_streams", "v:0", "-show_entries", entries, "-of", "default=noprint_wrappers=1:nokey=1", file.string() });
    };
    EXPECT_EQ(probe(movies.front(), "stream=codec_name,width,height"), "prores\n400\n300\n");
    // The movie spans the frames from the first one the recorder passed on (its first
    // health check) to the stop; the capture's warm-up before it takes longer on a
    // busy machine.
    double duration = std::stod(probe(movies.front(), "format=duration"));
    auto captured = secondsBetween(log(), "Recorder health check", "Pressed Ctrl+Esc hotkey");
    ASSERT_TRUE(captured) << describe("first");
    EXPECT_GE(duration, *captured - 0.4) << describe("first");
    EXPECT_LE(duration, *captured + 0.2) << describe("first");
    EXPECT_GE(*captured, 1.0) << describe("first");
    ASSERT_EQ(gifs.size(), 1u);
    EXPECT_TRUE(eventually([&] { return probe(gifs.front(), "stream=codec_name,width,height") == "gif\n400\n300\n"; }, 10s))
        << probe(gifs.front(), "stream=codec_name,width,height");
    EXPECT_EQ(output({ "python3", "-c",
                  "import sqlite3, sys\n"
                  "print(sqlite3.connect(sys.argv[1]).execute('SELECT COUNT(*) FROM \"Media\"').fetchone()[0])\n",
                  (root / "XDG_DATA_HOME/Tavro 2/Main.sqlite").string() }),
        "1\n");
    EXPECT_TRUE(logHolds("[INFO] Found 0 existing media library items."));
    // The export task is the last work the recording queued: the program is still
    // there once it has completed, and the stop below shows it ends cleanly.
    ASSERT_TRUE(eventually([&] { return logHolds("Completed Tavro.MediaExportTask task"); }, 2min)) << describe("first");
    ASSERT_TRUE(first->running()) << describe("first");

    stop(*first, "first");
}

TEST_F(EndToEnd, ASecondCopyShowsTheNoticeQuitsAndBringsUpTheFirstCopysPopover)
{
    auto tray = startTray();
    ASSERT_TRUE(tray);
    auto first = launch("first");
    waitUntilReady(*first, "first");
    auto storeTime = fs::last_write_time(root / "XDG_DATA_HOME/Tavro 2/Main.sqlite");
    int sessions = logCount("NEW SESSION!");

    auto second = launch("second");
    // The notice ends on the key's press, so the release xdotool sends next can find
    // its window gone and xdotool fail though the key did its work: the verdict is the
    // copy's exit. Until it exits, Return goes to the visible window it shows.
    bool shown = false;
    ASSERT_TRUE(eventually([&] {
        auto windows = output({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(second->pid()) });
        if (!windows.empty()) {
            shown = true;
            auto window = windows.substr(0, windows.find('\n'));
            support::run({ "xdotool", "windowactivate", "--sync", window });
            support::run({ "xdotool", "key", "--window", window, "Return" });
        }
        return !second->running();
    }, 30s)) << describe("second");
    ASSERT_TRUE(shown) << describe("second");
    EXPECT_EQ(second->exitCode(10s), std::optional<int>(0)) << describe("second");
    // It never reached its second stage: no log of its own, the store untouched.
    EXPECT_EQ(logCount("NEW SESSION!"), sessions);
    EXPECT_EQ(fs::last_write_time(root / "XDG_DATA_HOME/Tavro 2/Main.sqlite"), storeTime);

    // The first copy's popover comes up: a visible window of its own, the library.
    EXPECT_TRUE(eventually([&] { return libraryShown(*first); }, 60s)) << describe("first");
    ASSERT_TRUE(first->running());

    stop(*first, "first");
}

TEST_F(EndToEnd, TheIconDocksInTheTrayAndAClickOnItOpensTheLibraryPopover)
{
    auto tray = startTray();
    ASSERT_TRUE(tray);
    auto first = launch("first");
    waitUntilReady(*first, "first");
    std::optional<std::pair<int, int>> icon;
    ASSERT_TRUE(eventually([&] { return (icon = dockedIcon(*first)).has_value(); }, 60s)) << describe("first");
    EXPECT_FALSE(libraryShown(*first));
    ASSERT_EQ(support::run({ "xdotool", "mousemove", "--sync", std::to_string(icon->first), std::to_string(icon->second), "click", "1" }), 0);
    EXPECT_TRUE(eventually([&] { return libraryShown(*first); }, 60s)) << describe("first");
    stop(*first, "first");
}

// A logout or `kill` ends the program cleanly whatever it is showing: the area
// selector, the window selector, or the output-folder window it puts up when no
// folder is stored.
TEST_F(EndToEnd, SIGTERMEndsTheProgramWhileItsSelectorOrOutputFolderWindowIsUp)
{
    struct Case {
        const char* name;
        bool folderStored;
        const char* hotkey;
        bool selecting; // else the output-folder window
    };
    const Case cases[] = {
        { "area", true, "ctrl+shift+6", true },
        { "window", true, "ctrl+shift+7", true },
        { "folder", false, "ctrl+shift+6", false },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto const defaults = root / "XDG_CONFIG_HOME/Tavro 2/Defaults.plist";
        if (!each.folderStored)
            fs::remove(defaults);
        auto child = launch(each.name);
        waitUntilReady(*child, each.name);
        ASSERT_EQ(support::run({ "xdotool", "key", each.hotkey }), 0);
        ASSERT_TRUE(eventually([&] {
            return each.selecting ? logHolds("Screen recording session changed state: ready → selecting.")
                                  : !output({ "xdotool", "search", "--onlyvisible", "--name", "^Output Folder$" }).empty();
        }, 60s)) << describe(each.name);
        stop(*child, each.name);
        if (HasFatalFailure())
            return;
        fs::remove(logFile());
    }
}

// An X server of the test's own, which it can take away: Xvfb on a display the server
// picks itself, not listening on TCP.
class DisposableDisplay {
public:
    DisposableDisplay()
    {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
        std::vector<std::string> arguments { "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x800x24" };
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        std::string number;
        char byte = 0;
        while (m_pid > 0 && ::read(pipe[0], &byte, 1) == 1 && byte != '\n')
            number += byte;
        ::close(pipe[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~DisposableDisplay() { takeAway(); }

    const std::string& name() const { return m_name; }
    // The server dies at once, as a crashed or killed X server does.
    void takeAway()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
    std::string m_name;
};

// The X server going away under the running program, idle or recording: it ends at
// once with Qt's status, after its last log line, with no heap damage and nothing for
// the crash reporter; the next launch finds no crash report.
TEST_F(EndToEnd, LosingTheXServerEndsTheProgramInOrder)
{
    ASSERT_EQ(support::run({ "python3", "-c",
                  "import plistlib, sys\n"
                  "with open(sys.argv[1], 'wb') as f:\n"
                  "    plistlib.dump({'General.OutputDirectory.Path': sys.argv[2], 'UI.DidWelcome': True}, f, fmt=plistlib.FMT_BINARY)\n",
                  (root / "XDG_CONFIG_HOME/Tavro 2/Defaults.plist").string(), outputFolder.string() }),
        0);
    std::string const shared = std::getenv("DISPLAY");
    for (bool recording : { false, true }) {
        std::string const name = recording ? "recording" : "idle";
        SCOPED_TRACE(name);
        DisposableDisplay display;
        ASSERT_FALSE(display.name().empty());
        ::setenv("DISPLAY", display.name().c_str(), 1);
        auto child = launch(name);
        waitUntilReady(*child, name);
        if (recording) {
            ASSERT_EQ(support::run({ "xdotool", "key", "ctrl+shift+6" }), 0);
            ASSERT_TRUE(eventually([&] { return logHolds("Screen recording session changed state: ready → selecting."); }, 20s)) << describe(name);
            ASSERT_TRUE(eventually([&] { return showsWindowAt(*child, 200, 150); }, 2min)) << describe(name);
            {
                support::XvfbInput input;
                input.movePointer(200, 150);
                input.buttonPress(1);
                ASSERT_TRUE(eventually([&] { return logHolds("Started making new selection"); }, 2min)) << describe(name);
                for (int step = 1; step <= 10; ++step)
                    input.movePointer(static_cast<std::int16_t>(200 + 40 * step), static_cast<std::int16_t>(150 + 30 * step));
                input.buttonRelease(1);
                ASSERT_TRUE(eventually([&] { return logHolds("Finished making new selection"); }, 20s)) << describe(name);
            }
            ASSERT_EQ(support::run({ "xdotool", "key", "space" }), 0);
            ASSERT_TRUE(eventually([&] { return logCount("Recorder health check") >= 2; }, 2min)) << describe(name);
        }
        display.takeAway();
        ::setenv("DISPLAY", shared.c_str(), 1);
        EXPECT_EQ(child->exitCode(30s), std::optional<int>(1)) << describe(name);
        auto const text = log() + readFile(root / (name + ".out"));
        EXPECT_NE(text.find("The X11 connection broke"), std::string::npos) << describe(name);
        EXPECT_EQ(text.find("malloc"), std::string::npos) << describe(name);
        EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << describe(name);
        EXPECT_TRUE(lineHolds("[INFO] ", "Application is terminating…")) << describe(name);
        EXPECT_EQ(filesBelow(root / "XDG_DATA_HOME", ".crash"), std::vector<fs::path> {});
        EXPECT_EQ(filesBelow(root / "XDG_RUNTIME_DIR/Tavro 2/Instances", ""), std::vector<fs::path> {});
        if (HasFatalFailure())
            return;
        fs::remove(logFile());
    }

    auto next = launch("next");
    waitUntilReady(*next, "next");
    EXPECT_EQ(filesBelow(root / "XDG_DATA_HOME", ".crash"), std::vector<fs::path> {});
    // The recording the lost X server cut short is kept, and comes back as a GIF.
    EXPECT_TRUE(eventually([&] {
        return logHolds("Recovering the recording at") && filesBelow(root / "XDG_CACHE_HOME/Tavro 2/Temporary", "").empty()
            && !filesBelow(outputFolder, ".gif").empty();
    }, 2min)) << describe("next");
    stop(*next, "next");
}

}}
