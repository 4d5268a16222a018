#include "Support/TemporaryDirectory.hpp"
#include "TelemetryTestSupport.hpp"

#include <chrono>
#include <csignal>
#include <regex>

#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(CrashReporter, CrashLeavesOneReportAndTheProcessStillDiesByItsSignal)
{
    struct Case {
        const char* mode;
        int signal;
        const char* exceptionType;
        std::string exceptionMessage;
    };
    std::vector<Case> const cases = {
        { "null", SIGSEGV, "", "" },
        { "abort", SIGABRT, "", "" },
        { "exception", SIGABRT, "std::runtime_error", "boom in ~/x" },
        { "divide", SIGFPE, "", "" },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.mode);
        support::TemporaryDirectory folder;
        auto const before = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch()).count();
        int const status = telemetry_test::runCrashHelper(folder.path(), entry.mode);
        auto const after = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch()).count();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), entry.signal);

        auto const files = telemetry_test::crashFiles(fs::path(folder.path()) / "Pending");
        ASSERT_EQ(files.size(), 1u);
        struct stat status_ {};
        ASSERT_EQ(::stat(files[0].c_str(), &status_), 0);
        EXPECT_EQ(status_.st_mode & 0777, 0600u);

        auto const report = telemetry_test::decode(telemetry_test::contents(files[0]));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->signal, entry.signal);
        EXPECT_STREQ(report->app_version, "9.9.9");
        EXPECT_TRUE(std::regex_match(report->id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << report->id;
        EXPECT_GE(report->crash_time_ms, before);
        EXPECT_LE(report->crash_time_ms, after);
        EXPECT_LE(report->process_start_ms, report->crash_time_ms);
        EXPECT_EQ(report->exception_type, std::string(entry.exceptionType));
        EXPECT_EQ(report->exception_message, entry.exceptionMessage);
        EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(std::to_string(report->crash_time_ms) + "-[0-9]+\\.crash")));

        int helperModule = -1;
        ASSERT_GT(report->n_modules, 0u);
        for (std::size_t index = 0; index < report->n_modules; ++index) {
            std::string const name = report->modules[index]->name;
            EXPECT_EQ(name.find('/'), std::string::npos) << name;
            if (name == "telemetry-crash-helper")
                helperModule = static_cast<int>(index);
        }
        ASSERT_GE(helperModule, 0);
        bool inHelper = false;
        for (std::size_t index = 0; index < report->n_frames; ++index)
            inHelper = inHelper || report->frames[index]->module_index == helperModule;
        EXPECT_TRUE(inHelper);
    }
}
