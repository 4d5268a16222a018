#include "Tavro/Media/MediaCenterFixture.hpp"
#include "HelperRun.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string contents(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

struct Listed {
    std::string status;
    std::string size;
    std::string name;
};

// The "item <status> <size> <name>" lines of a launch.
std::vector<Listed> listedItems(const crashtest::Run& run)
{
    std::vector<Listed> items;
    for (auto& line : run.lines) {
        if (!line.starts_with("item "))
            continue;
        std::istringstream fields(line.substr(5));
        Listed item;
        fields >> item.status >> item.size;
        std::getline(fields >> std::ws, item.name);
        items.push_back(item);
    }
    return items;
}

// A helper process writes a recording into the temporary folder and processes it into
// the library, and is killed at a random moment: while the movie is being written, while
// its package is saved and its row made, or during its first GIF. The next launch, a
// process of its own, must leave a consistent library.
class RecordingCrash : public ::testing::TestWithParam<int> { };

TEST_P(RecordingCrash, TheNextLaunchFindsEveryRecordingInTheLibraryOrRemoved)
{
    int const round = GetParam();
    auto const recording = tavrotest::fragmentedRecording();
    ASSERT_FALSE(recording.empty());
    support::TemporaryDirectory folder;
    auto const library = fs::path(folder.path());
    std::mt19937 random(static_cast<std::mt19937::result_type>(7 + round));
    int const stage = round % 3;
    int const killedAtStep = std::uniform_int_distribution<int>(0, 15)(random);
    double const killedAtExport = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    // In the processing stage: killed on hearing its start (0) or the first or second
    // change of the item's state after it.
    int const killedAtState = std::uniform_int_distribution<int>(0, 2)(random);
    int heardSinceProcessing = -1;
    SCOPED_TRACE("round " + std::to_string(round) + ", stage " + std::to_string(stage));

    auto killed = crashtest::runHelper({ library.string(), "record", recording.string() }, [&](const std::string& line, int) {
        switch (stage) {
        case 0:
            return line == "recording " + std::to_string(killedAtStep);
        case 1:
            // Somewhere in the saving of the package, the row or the start of the export.
            if (line == "processing")
                heardSinceProcessing = 0;
            else if (heardSinceProcessing >= 0 && line.starts_with("state "))
                ++heardSinceProcessing;
            return heardSinceProcessing >= killedAtState;
        default:
            return line.starts_with("export ") && std::atof(line.c_str() + 7) >= killedAtExport;
        }
    });
    EXPECT_TRUE(killed.failure.empty()) << killed.failure;
    RecordProperty("endedBeforeTheKill", killed.done);

    // The next launch comes later than the kill: what the killed run left is older than
    // the launching process, as it is when a user starts the program again. Without this,
    // a file written within the clock tick the launch starts in counts as the launch's own.
    auto const share = library / "home/.local/share/Tavro 2";
    auto const compositions = share / "Compositions";
    auto const temporary = library / "home/.cache/Tavro 2/Temporary";
    std::error_code error;
    for (auto const& folder : { compositions, temporary })
        for (auto& entry : fs::recursive_directory_iterator(folder, error))
            fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - 1h, error);

    auto const log = library / "launch.log";
    auto launched = crashtest::runHelper({ library.string(), "launch" }, nullptr, 120s, log.string());
    ASSERT_TRUE(launched.done) << launched.failure << "\n" << contents(log);

    for (auto& entry : fs::directory_iterator(compositions, error))
        EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << entry.path();
    for (auto& entry : fs::recursive_directory_iterator(temporary, error))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();

    // The recording is the library's one item, ready, or it went with its log line.
    auto items = listedItems(launched);
    ASSERT_LE(items.size(), 1u) << contents(log);
    auto const movieName = recording.filename().string();
    if (items.empty()) {
        EXPECT_NE(contents(log).find("Removed the unreadable recording"), std::string::npos) << contents(log);
        EXPECT_EQ(stage, 0) << "only a recording cut before its first fragment is unreadable";
        return;
    }
    auto& item = items.front();
    EXPECT_EQ(item.status, "ready");
    bool held = false;
    for (auto& entry : fs::directory_iterator(compositions, error))
        held = held || fs::is_regular_file(entry.path() / "Library" / movieName);
    EXPECT_TRUE(held) << "no package holds " << movieName;
    // A stored export size is the size of a GIF on disk; none, and the export shows as not done.
    auto const gif = library / "Output" / item.name;
    if (item.size != "-") {
        ASSERT_TRUE(fs::is_regular_file(gif)) << gif;
        EXPECT_EQ(std::to_string(fs::file_size(gif)), item.size);
    }
}

INSTANTIATE_TEST_SUITE_P(Rounds, RecordingCrash, ::testing::Range(0, 20));

}}
