#include "Platform/Media/Asset.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/CutMovieRepair.hpp"

#include "Platform/Media/AssetFixture.hpp"

#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::media;

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::vector<std::size_t> column(const std::filesystem::path& movie, const char* entry)
{
    std::vector<std::size_t> values;
    std::istringstream lines(support::ffprobe({"-select_streams", "v:0", "-show_entries", entry, "-of", "csv=p=0", movie.string()}));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            values.push_back(std::stoul(line));
    return values;
}

const std::string density = R"({"widthPixels":160,"heightPixels":120,"widthPoints":80,"heightPoints":60})";

// A recording killed inside its last fragment is rewritten to end on its last whole
// frame, which the ffmpeg tools then read without a word; one that ends on a whole
// box is left as it is.
TEST(CutMovieRepair, ACutRecordingEndsOnItsLastWholeFrameAndReadsClean)
{
    support::TemporaryDirectory folder;
    // As the recorder writes: ProRes 422 at 15 fps in fragments, with the pixel density.
    const auto movie = assetFixture::movie("fragmented-prores-density-160x120-30.mov", {"-f", "lavfi", "-i",
        "testsrc2=size=160x120:rate=15", "-frames:v", "30", "-c:v", "prores_aw", "-pix_fmt", "yuv422p10le", "-frag_duration", "100000",
        "-metadata", "com.apple.quicktime.pixeldensity=" + density, "-movflags", "+negative_cts_offsets+use_metadata_tags"});
    ASSERT_FALSE(movie.empty());
    const auto positions = column(movie, "packet=pos");
    const auto sizes = column(movie, "packet=size");
    ASSERT_EQ(positions.size(), 30u);
    const auto whole = readBytes(movie);
    const auto fragment = [&](std::size_t number) {
        std::size_t at = 0;
        for (std::size_t found = 0; found < number; ++found)
            at = std::size_t(std::search(whole.begin() + std::ptrdiff_t(at) + 1, whole.end(), std::begin("moof"), std::end("moof") - 1) - whole.begin()) - 4;
        return at;
    };

    struct Case {
        std::string name;
        std::size_t length;
        CutMovieRepair outcome;
        std::size_t frames;
    };
    const std::vector<Case> cases {
        {"inside packet 20", positions[20] + sizes[20] / 2, CutMovieRepair::repaired, 20},
        {"a byte short of packet 20's end", positions[20] + sizes[20] - 1, CutMovieRepair::repaired, 20},
        {"inside the header's own frames", positions[1] + sizes[1] / 2, CutMovieRepair::repaired, 1},
        {"inside the third fragment's header", fragment(3) + 12, CutMovieRepair::repaired, std::size_t(std::count_if(positions.begin(),
            positions.end(), [&](std::size_t at) { return at < fragment(3); }))},
        {"whole", whole.size(), CutMovieRepair::whole, 30},
    };
    for (const auto& cut : cases) {
        SCOPED_TRACE(cut.name);
        const auto path = std::filesystem::path(folder.path()) / (cut.name + ".mov");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), std::streamsize(cut.length));
        ASSERT_EQ(repairCutMovie(path), cut.outcome);
        if (cut.outcome == CutMovieRepair::whole) {
            EXPECT_EQ(readBytes(path), whole);
        }

        // Every packet read and decoded: a cut one says "wrong picture data size".
        EXPECT_EQ(support::complaints({"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-o", "/dev/null", path.string()}), "");
        EXPECT_EQ(support::complaints({"ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-f", "null", "-"}), "");
        EXPECT_EQ(column(path, "packet=pos").size(), cut.frames);
        const auto asset = URLAsset::make(path);
        EXPECT_NEAR(asset->duration().seconds(), double(cut.frames) / 15, 1e-3);
        const auto tracks = asset->tracksWithMediaType(MediaType::video);
        ASSERT_EQ(tracks.size(), 1u);
        const auto& metadata = tracks.front()->metadata();
        EXPECT_TRUE(std::any_of(metadata.begin(), metadata.end(), [](const auto& item) { return item.key == kPixelDensityMetadataKey; }));
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".repair"));
    }
}

// A file that is no movie at all stays as it was, and nothing is left beside it.
TEST(CutMovieRepair, AFileThatCannotBeReadStaysAsItWas)
{
    support::TemporaryDirectory folder;
    const auto path = std::filesystem::path(folder.path()) / "noise.mov";
    const std::string noise = std::string("\0\0\0\x20" "ftypqt  ", 12) + std::string(40, 'x');
    std::ofstream(path, std::ios::binary) << noise;
    EXPECT_ANY_THROW(repairCutMovie(path));
    EXPECT_EQ(readBytes(path).size(), noise.size());
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".repair"));
}

}}
