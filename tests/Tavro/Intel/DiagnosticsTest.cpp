#include "DiagnosticsTestSupport.hpp"

#include "Internal/Log/LogWriter.hpp"
#include "Platform/System/Telemetry/CrashReport.pb-c.h"
#include "Shared/MainBundle.hpp"
#include "Support/FakeHTTPServer.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>

namespace tavro {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;

class Diagnostics : public test::DiagnosticsTest {
protected:
    // One launch of the helper with this test's folders; its exit code.
    int launch(const QStringList& arguments)
    {
        QProcess helper;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(folders.path()));
        for (auto name : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" })
            environment.insert(name, QString::fromLocal8Bit(std::getenv(name)));
        helper.setProcessEnvironment(environment);
        helper.start(TAVRO_DIAGNOSTICS_HELPER, arguments);
        EXPECT_TRUE(helper.waitForFinished(60000));
        return helper.exitCode();
    }
    static unsigned mode(const fs::path& path)
    {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status.st_mode & 0777;
    }

    std::shared_ptr<tavro::Diagnostics> diagnostics = tavro::Diagnostics::makeWithoutForwarding();
};

TEST(DiagnosticsLogLines, EveryBreakOfTheSetEndsALine)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { "a\nb", { "a", "b" } },
        { "a\n", { "a", "" } },
        { "a\r\nb", { "a", "", "b" } },
        { "a\vb\fc\rd", { "a", "b", "c", "d" } },
        { "a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", { "a", "b", "c", "d" } },
        { "caf\xC3\xA9\n\xFFx", { "caf\xC3\xA9", "\xEF\xBF\xBDx" } },
        { "", { "" } },
    };
    for (const auto& [bytes, lines] : cases)
        EXPECT_EQ(logLines(bytes), lines) << bytes;
}

TEST_F(Diagnostics, LogSummariesKeepTheLastLinesWithoutBlankEnds)
{
    EXPECT_EQ(diagnostics->summarizeLogs(2500), std::nullopt) << "no log yet";
    writeLog("\n\n  " + test::numberedLines(3000) + "\n\n");
    auto all = diagnostics->summarizeLogs(std::nullopt);
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, test::numberedLines(3000));
    // The last 2500 lines of the file end with two empty ones.
    auto tail = diagnostics->summarizeLogs(2500);
    ASSERT_TRUE(tail);
    EXPECT_TRUE(tail->starts_with("503\n504\n")) << tail->substr(0, 20);
    EXPECT_TRUE(tail->ends_with("\n3000"));
    EXPECT_EQ(diagnostics->summarizeLogs(0), "");

    writeLog(" \n\t\r\n ");
    EXPECT_EQ(diagnostics->summarizeLogs(2500), "") << "a blank log is an empty part, not a missing one";
    writeLog("bad \xFF byte\r\nnext");
    EXPECT_EQ(diagnostics->summarizeLogs(std::nullopt), "bad \xEF\xBF\xBD byte\n\nnext");
}

TEST_F(Diagnostics, ALongTailIsReadFromTheEndOfALargeLog)
{
    std::string line(200, 'x');
    std::string text;
    for (int index = 0; index < 20000; ++index)
        text += line + std::to_string(index) + "\n";
    writeLog(text);
    auto tail = diagnostics->summarizeLogs(2500);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tavro::logLines(*tail).size(), 2499u) << "the last of the 2500 is the empty one after the final break";
    EXPECT_TRUE(tail->starts_with(line + "17501\n"));
    EXPECT_TRUE(tail->ends_with(line + "19999"));
}

TEST_F(Diagnostics, TheTrimCutsAtFiveThousandLinesToTheLastTwoThousandFiveHundred)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::size_t> before;
        std::string after;
    };
    const Case cases[] = {
        { "4999 lines", test::numberedLines(4999), std::nullopt, test::numberedLines(4999) },
        { "5000 lines", test::numberedLines(5000), 5000, test::numberedLines(5000).substr(test::numberedLines(2500).size() + 1) },
        { "a final break", test::numberedLines(4999) + "\n", 5000, test::numberedLines(4999).substr(test::numberedLines(2500).size() + 1) + "\n" },
        { "CR LF", test::numberedLines(3000, "\r\n"), 5999, [] {
             std::string kept = "\n";
             for (int line = 1751; line <= 3000; ++line)
                 kept += std::to_string(line) + (line < 3000 ? "\n\n" : "");
             return kept;
         }() },
    };
    for (const auto& [name, bytes, before, after] : cases) {
        SCOPED_TRACE(name);
        writeLog(bytes);
        EXPECT_EQ(tavro::Diagnostics::trimLog(log()), before);
        EXPECT_EQ(read(log()), after);
    }
}

// The file is read and cut without the console's lock, so a writer (the main thread
// logging) never waits for the read of a long log; what it writes meanwhile is taken
// over when the cut lines are written back.
TEST_F(Diagnostics, TheTrimReadsWithoutTheConsoleLockAndKeepsWhatIsWrittenMeanwhile)
{
    writeLog(test::numberedLines(6000) + "\n");
    bool lockWasFree = false;
    auto const writeMeanwhile = [&] {
        std::unique_lock console(internal::ConsoleWriter::consoleLock(), std::try_to_lock);
        lockWasFree = console.owns_lock();
        std::ofstream(log(), std::ios::binary | std::ios::app) << "written meanwhile\n";
    };
    EXPECT_EQ(tavro::Diagnostics::trimLog(log(), writeMeanwhile), 6001u);
    EXPECT_TRUE(lockWasFree);
    auto const text = read(log());
    EXPECT_TRUE(text.starts_with("3502\n")) << text.substr(0, 20);
    EXPECT_TRUE(text.ends_with("\n6000\nwritten meanwhile\n")) << text.substr(text.size() - 40);
    EXPECT_EQ(tavro::logLines(text).size(), 2501u);
}

TEST_F(Diagnostics, AnInvalidByteSurvivesTheTrimUnchanged)
{
    writeLog(test::numberedLines(4998) + "\nkept \xFF line\nlast");
    EXPECT_EQ(tavro::Diagnostics::trimLog(log()), 5000u);
    auto kept = read(log());
    EXPECT_TRUE(kept.ends_with("\nkept \xFF line\nlast"));
    EXPECT_EQ(tavro::logLines(kept).size(), 2500u);
    auto summary = diagnostics->summarizeLogs(2);
    EXPECT_EQ(summary, "kept \xEF\xBF\xBD line\nlast");
}

TEST_F(Diagnostics, AFirstLaunchSendsEveryKindOfOutputIntoAPrivateLog)
{
    ASSERT_EQ(launch({ "print", "wait=300" }), 0);
    EXPECT_EQ(mode(log().parent_path()), 0700u);
    EXPECT_EQ(mode(log()), 0600u);
    auto text = read(log());
    auto lines = tavro::logLines(text);
    ASSERT_GT(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("[INFO] NEW SESSION!")) << "no empty lines before the session's first: " << text;
    for (auto expected : { "a printf line", "a cerr line", "a raw write line", "a child's line" })
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    EXPECT_EQ(text.find("Successfully trimmed"), std::string::npos);
}

TEST(DiagnosticsLogLevels, FFmpegsAndQtsLevelsMapToOurs)
{
    using Level = avwrap::Log::Level;
    using internal::LogLevel;
    const std::pair<Level, LogLevel> ffmpeg[] = {
        { Level::quiet, LogLevel::error }, { Level::panic, LogLevel::error }, { Level::fatal, LogLevel::error },
        { Level::error, LogLevel::error }, { Level::warning, LogLevel::warning }, { Level::info, LogLevel::info },
        { Level::verbose, LogLevel::debug }, { Level::debug, LogLevel::debug }, { Level::trace, LogLevel::debug },
    };
    for (const auto& [level, ours] : ffmpeg)
        EXPECT_EQ(tavro::logLevel(level), ours) << avwrap::Log::native(level);
    const std::pair<QtMsgType, LogLevel> qt[] = {
        { QtDebugMsg, LogLevel::debug }, { QtInfoMsg, LogLevel::info }, { QtWarningMsg, LogLevel::warning },
        { QtCriticalMsg, LogLevel::error }, { QtFatalMsg, LogLevel::error },
    };
    for (const auto& [type, ours] : qt)
        EXPECT_EQ(tavro::logLevel(type), ours) << type;
}

TEST_F(Diagnostics, FFmpegQtAndSystemLogLinesCarryATimeAndALevel)
{
    ASSERT_EQ(launch({ "library-output" }), 0);
    auto lines = tavro::logLines(read(log()));
    const std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(DEBUG|INFO|EVENT|WARN|ERROR)\] .+)");
    std::size_t stampedLines = 0;
    for (const auto& line : lines) {
        if (line.empty())
            continue;
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
        ++stampedLines;
    }
    EXPECT_GE(stampedLines, 5u);
    const auto has = [&](const std::string& ending) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.ends_with(ending); });
    };
    EXPECT_TRUE(has("[WARN] FFmpeg: a warning of FFmpeg's"));
    EXPECT_TRUE(has("[WARN] a system log line"));
    EXPECT_TRUE(has("[INFO] a system note"));
    EXPECT_TRUE(has("[WARN] a Qt warning"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return line.find("[ERROR] FFmpeg: [gif @ 0x") != std::string::npos; }));
    EXPECT_FALSE(has("below the level"));
}

TEST_F(Diagnostics, ALaunchCutsALongLogAndKeepsItsOwnMarker)
{
    writeLog(test::numberedLines(4999));
    // The launch's marker line adds one: the trim finds 5000.
    ASSERT_EQ(launch({ "wait=3000" }), 0);
    auto text = read(log());
    auto lines = tavro::logLines(text);
    auto trimmedLine = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("Successfully trimmed old log from 5000 lines to 2500.") != std::string::npos; });
    ASSERT_NE(trimmedLine, lines.end()) << text.substr(0, 200);
    EXPECT_EQ(trimmedLine - lines.begin(), 2499);
    EXPECT_TRUE(lines[2498].ends_with("[INFO] NEW SESSION!"));

    writeLog(test::numberedLines(4998));
    ASSERT_EQ(launch({ "wait=300" }), 0);
    EXPECT_EQ(read(log()).find("Successfully trimmed"), std::string::npos) << "4999 lines stay whole";
}

TEST_F(Diagnostics, ARunningApplicationCutsTheLogOncePastEightMebibytes)
{
    // A first launch (nothing to cut then) that writes past 8 MiB.
    ASSERT_EQ(launch({ "check=50", "grow=8912896", "wait=20000" }), 0);
    auto const text = read(log());
    EXPECT_NE(text.find("Successfully trimmed old log from "), std::string::npos);
    EXPECT_LT(text.size(), std::size_t(8) << 20);
    auto const lines = tavro::logLines(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().size(), 99u) << "whole lines from the cut on: " << lines.front();
}

TEST_F(Diagnostics, AFolderAtTheLogsPathIsReplacedByTheLog)
{
    fs::create_directories(log());
    std::ofstream(log() / "inside.txt") << "old";
    ASSERT_EQ(launch({ "print", "wait=300" }), 0);
    EXPECT_TRUE(fs::is_regular_file(log()));
    EXPECT_NE(read(log()).find("NEW SESSION!"), std::string::npos);
}

TEST_F(Diagnostics, WritersDuringTheTrimLoseNoLine)
{
    writeLog(test::numberedLines(6000));
    ASSERT_EQ(launch({ "writers=3000", "wait=5000" }), 0);
    auto lines = tavro::logLines(read(log()));
    ASSERT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("Successfully trimmed") != std::string::npos; }), lines.end());
    // Each writer's lines left in the file are one ordered run that ends with its last.
    std::map<char, std::vector<long>> runs;
    std::map<char, long> ends;
    for (const auto& line : lines) {
        std::string text = line;
        if (auto info = text.find("[INFO] L"); info != std::string::npos)
            text = text.substr(info + 7);
        if (text.size() > 4 && text.substr(1, 3) == "end")
            ends[text[0]] = std::stol(text.substr(4));
        if (text.size() > 1 && (text[0] == 'L' || text[0] == 'P') && text.find_first_not_of("0123456789", 1) == std::string::npos)
            runs[text[0]].push_back(std::stol(text.substr(1)));
    }
    for (char writer : { 'L', 'P' }) {
        SCOPED_TRACE(std::string(1, writer));
        const auto& run = runs[writer];
        ASSERT_FALSE(run.empty());
        ASSERT_TRUE(ends.contains(writer));
        EXPECT_EQ(run.back(), ends[writer]);
        EXPECT_GE(run.size(), 3000u);
        for (std::size_t index = 1; index < run.size(); ++index)
            ASSERT_EQ(run[index], run[index - 1] + 1) << "at " << index;
    }
}

TEST_F(Diagnostics, TheCrashReportTextHasThreePartsAndItsFallbacks)
{
    shared::setMainBundle(petrin::Bundle::make(std::optional(platform::foundation::PropertyList::Dictionary())));
    auto summary = diagnostics->summary();
    EXPECT_TRUE(summary.starts_with("System: ")) << summary.substr(0, 40);
    EXPECT_TRUE(summary.ends_with("\n\n\n\n\nUser preferences are empty or couldn't be retrieved…\n\n\n\n\nLogs are empty or missing…"))
        << summary;

    shared::setMainBundle(nullptr);
    defaults->set("General.ShareCrashAndUsageData", true);
    writeLog("first\nlast line\n");
    summary = diagnostics->summary();
    EXPECT_TRUE(summary.ends_with("\n\n\n\n\nGeneral.ShareCrashAndUsageData: 1\n\n\n\n\nfirst\nlast line")) << summary;
    auto attachments = diagnostics->delegatee->attachments({});
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].fileName, "User Defaults & Standard Log.log");
    EXPECT_EQ(attachments[0].contentType, "text/plain");
}

// One run crashes; the next one finds its report, asks the crash delegate for the
// attachment and, when the user shares crash data, sends it at once. The
// after-crash window shows once either way.
TEST_F(Diagnostics, ACrashIsReportedByTheNextRunAndTheCrashWindowShowsOnce)
{
    for (bool const share : { true, false }) {
        SCOPED_TRACE(share ? "sharing" : "not sharing");
        support::FakeHTTPServer server;
        server.route("POST", "/v1/crashes", support::reply(201, ""));
        auto const telemetry = fs::path(folders.path()) / (share ? "telemetry-on" : "telemetry-off");
        auto const shows = fs::path(folders.path()) / (share ? "shows-on" : "shows-off");
        auto const markersBefore = [&] {
            auto const text = read(log());
            std::size_t count = 0;
            for (auto at = text.find("NEW SESSION!"); at != std::string::npos; at = text.find("NEW SESSION!", at + 1))
                ++count;
            return count;
        };
        auto const markers = markersBefore();

        launch({ QString::fromStdString("telemetry=" + telemetry.string()), "crash" });
        std::size_t pending = 0;
        for (auto const& entry : fs::directory_iterator(telemetry / "Pending"))
            pending += entry.path().extension() == ".crash";
        ASSERT_EQ(pending, 1u);
        EXPECT_NE(read(log()).find("the line before the crash"), std::string::npos);

        ASSERT_EQ(launch({ QString::fromStdString("telemetry=" + telemetry.string()), QString::fromStdString("endpoint=" + server.baseURL()),
                      QString::fromStdString("shows=" + shows.string()), share ? "share=1" : "share=0", "settle" }),
            0);
        EXPECT_EQ(read(shows), "shown\n");
        // Two runs, two markers: the second start() of each run added none.
        EXPECT_EQ(markersBefore(), markers + 2);
        if (!share) {
            EXPECT_EQ(server.requestCount(), 0u);
            continue;
        }
        ASSERT_EQ(server.requestCount(), 1u);
        auto const body = server.requests().at(0).body;
        auto* report = telemetry__crash_report__unpack(nullptr, body.size(), reinterpret_cast<const std::uint8_t*>(body.data()));
        ASSERT_NE(report, nullptr);
        ASSERT_EQ(report->n_attachments, 1u);
        EXPECT_STREQ(report->attachments[0]->file_name, "User Defaults & Standard Log.log");
        std::string const text(reinterpret_cast<const char*>(report->attachments[0]->data.data), report->attachments[0]->data.len);
        telemetry__crash_report__free_unpacked(report, nullptr);

        EXPECT_TRUE(text.starts_with("System: ")) << text.substr(0, 40);
        std::string const separator = "\n\n\n\n\n";
        auto const first = text.find(separator);
        ASSERT_NE(first, std::string::npos);
        auto const second = text.find(separator, first + separator.size());
        ASSERT_NE(second, std::string::npos);
        std::string const logs = text.substr(second + separator.size());
        EXPECT_NE(logs.find("the line before the crash"), std::string::npos);
        // It ends with the log's own last lines (the crash run's, or this run's first).
        auto const lastLine = logs.substr(logs.rfind('\n') + 1);
        EXPECT_FALSE(lastLine.empty());
        EXPECT_NE(read(log()).find(lastLine), std::string::npos) << lastLine;
    }
}

}}
}
