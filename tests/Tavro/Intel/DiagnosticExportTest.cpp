#include "DiagnosticsTestSupport.hpp"

#include "Shared/MainBundle.hpp"
#include "Internal/Extension/Path.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"
#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <thread>

namespace tavro {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using platform::foundation::PropertyList;

class DiagnosticExport : public test::DiagnosticsTest {
protected:
    fs::path folder() const { return shared::AppURL::temporary() / "Diagnostic Data"; }
    static unsigned mode(const fs::path& path)
    {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status.st_mode & 0777;
    }

    std::shared_ptr<tavro::Diagnostics> diagnostics = tavro::Diagnostics::makeWithoutForwarding();
};

TEST_F(DiagnosticExport, ThreeFilesAreWrittenInOrderForTheUserAlone)
{
    defaults->set("Export.Quality", PropertyList(std::int64_t(3)));
    writeLog("one\r\ntwo\n");
    auto files = diagnostics->exportData();
    ASSERT_EQ(files, (std::vector<fs::path> { folder() / "App Settings.txt", folder() / "App Logs.txt", folder() / "System Info.txt" }));
    EXPECT_EQ(mode(folder()), 0700u);
    for (const auto& file : files)
        EXPECT_EQ(mode(file), 0600u) << file;
    EXPECT_EQ(read(files[0]), "Export.Quality: 3");
    EXPECT_EQ(read(files[1]), "one\n\ntwo");
    auto system = tavro::logLines(read(files[2]));
    ASSERT_EQ(system.size(), 7u);
    const char* prefixes[] = { "System: ", "CPU: ", "GPU: ", "Memory: ", "Storage: ", "Display: ", "Power: " };
    for (std::size_t index = 0; index < 7; ++index)
        EXPECT_TRUE(system[index].starts_with(prefixes[index])) << system[index];

    // A second export replaces the files whole.
    defaults->set("Export.Quality", std::nullopt);
    writeLog("new");
    EXPECT_EQ(diagnostics->exportData().size(), 3u);
    EXPECT_EQ(read(files[0]), "") << "an empty domain is an empty file";
    EXPECT_EQ(read(files[1]), "new");
    EXPECT_TRUE(logLines().empty());
}

// A log of 64 MiB: the export takes the whole lines of its newest 8 MiB, and is made
// off the main thread, which gets the files later.
TEST_F(DiagnosticExport, ALongLogGivesItsNewestEightMebibytesOffTheMainThread)
{
    std::string bytes;
    bytes.reserve(std::size_t(64) << 20);
    for (long line = 0; bytes.size() < (std::size_t(64) << 20); ++line) {
        char text[101];
        std::snprintf(text, sizeof text, "%099ld\n", line);
        bytes += text;
    }
    bytes += "the last line";
    writeLog(bytes);
    std::optional<std::vector<fs::path>> delivered;
    std::optional<std::thread::id> deliveredOn;
    diagnostics->exportData([&](std::vector<fs::path> files) {
        deliveredOn = std::this_thread::get_id();
        delivered = std::move(files);
    });
    EXPECT_FALSE(delivered) << "the export does not run on the calling thread";
    ASSERT_TRUE(support::pumpUntil([&] { return delivered.has_value(); }, std::chrono::minutes(2)));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    ASSERT_EQ(delivered->size(), 3u);
    auto const logs = read(folder() / "App Logs.txt");
    EXPECT_LE(logs.size(), std::size_t(8) << 20);
    EXPECT_GT(logs.size(), (std::size_t(8) << 20) - 200);
    EXPECT_TRUE(logs.ends_with("\nthe last line"));
    auto const first = logs.substr(0, logs.find('\n'));
    EXPECT_EQ(first.size(), 99u) << "the first line is whole";
    EXPECT_EQ(first.find_first_not_of("0123456789"), std::string::npos) << first.substr(0, 20);
}

TEST_F(DiagnosticExport, WithoutALogTheLogsFileIsLeftOutAndNamed)
{
    auto files = diagnostics->exportData();
    EXPECT_EQ(files, (std::vector<fs::path> { folder() / "App Settings.txt", folder() / "System Info.txt" }));
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[ERROR] Couldn't export logs to: " + internal::abbreviatedPath(folder())), std::string::npos) << lines[0];

    shared::setMainBundle(petrin::Bundle::make(std::optional(PropertyList::Dictionary())));
    files = diagnostics->exportData();
    shared::setMainBundle(nullptr);
    EXPECT_EQ(files, std::vector<fs::path> { folder() / "System Info.txt" });
    EXPECT_NE(logLines().at(1).find("[ERROR] Couldn't export user preferences to: "), std::string::npos);
}

TEST_F(DiagnosticExport, TheSettingsTextIndentsNestedValues)
{
    struct Case {
        const char* name;
        PropertyList value;
        std::string text;
    };
    PropertyList::Dictionary one { { "a", PropertyList(std::int64_t(1)) } };
    PropertyList::Dictionary two { { "b", PropertyList(one) } };
    const Case cases[] = {
        { "a dictionary", PropertyList(one), "K: \n  a: 1" },
        { "two levels", PropertyList(two), "K: \n  b: \n    a: 1" },
        { "data", PropertyList(PropertyList::Data { 1, 2, 3 }), "K: <∘∘∘>" },
        { "true", PropertyList(true), "K: 1" },
        { "false", PropertyList(false), "K: 0" },
        { "a real", PropertyList(2.5), "K: 2.5" },
        { "a text", PropertyList(std::string("plain")), "K: plain" },
        { "a date", PropertyList(PropertyList::Date::fromUnixTime(1706702400)), "K: 2024-01-31 12:00:00 +0000" },
        { "an array", PropertyList(PropertyList::Array { PropertyList(std::int64_t(1)), PropertyList(std::string("x")) }), "K: \n  1\n  x" },
        { "an empty dictionary", PropertyList(PropertyList::Dictionary()), "K: " },
    };
    for (const auto& [name, value, text] : cases) {
        SCOPED_TRACE(name);
        auto store = platform::foundation::UserDefaults::make("");
        store->set("K", value);
        EXPECT_EQ(stringRepresentation(*store), text);
    }
    auto store = platform::foundation::UserDefaults::make("");
    store->registerDefaults({ { "Registered", PropertyList(true) } });
    EXPECT_EQ(stringRepresentation(*store), "") << "registered defaults are not stored settings";
}

TEST(DiagnosticCommonFolder, OneFolderOrNone)
{
    std::vector<fs::path> empty;
    std::vector<fs::path> one { "/data/Diagnostic Data/App Logs.txt" };
    std::vector<fs::path> together { "/data/Diagnostic Data/App Logs.txt", "/data/Diagnostic Data/System Info.txt" };
    std::vector<fs::path> apart { "/data/one/App Logs.txt", "/data/two/System Info.txt" };
    EXPECT_EQ(commonFolder(nullptr), std::nullopt);
    EXPECT_EQ(commonFolder(&empty), std::nullopt);
    EXPECT_EQ(commonFolder(&one), fs::path("/data/Diagnostic Data"));
    EXPECT_EQ(commonFolder(&together), fs::path("/data/Diagnostic Data"));
    EXPECT_EQ(commonFolder(&apart), std::nullopt);
}

}}
}
