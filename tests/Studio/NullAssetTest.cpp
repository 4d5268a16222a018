#include "Studio/Output/NullAsset.hpp"

#include "Support/Process.hpp"
#include "Support/Environment.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;

// Points the process's temporary folder into a folder of the test.
struct PrivateCache {
    support::PrivateCacheHome folder;
    std::filesystem::path placeholder() const { return std::filesystem::path(folder.path()) / "Tavro 2" / "Temporary" / "null.mov"; }
};

ino_t inode(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(NullAsset, IsOneTwoByTwoProRes4444FrameOf600thSecond)
{
    PrivateCache cache;
    auto asset = nullAsset();
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->url(), cache.placeholder());
    const auto probe = support::ffprobe({"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
        "stream=codec_name,profile,width,height,nb_read_frames,duration", "-of", "default=noprint_wrappers=1", asset->url().string()});
    EXPECT_NE(probe.find("codec_name=prores"), std::string::npos) << probe;
    EXPECT_NE(probe.find("profile=4444"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=2\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=2\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=1\n"), std::string::npos) << probe;
    // The track's length; the movie header rounds it to its own millisecond timescale.
    EXPECT_NE(probe.find("duration=0.001667"), std::string::npos) << probe;
    auto tracks = asset->asset()->tracksWithMediaType(platform::media::MediaType::video);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks.front()->timeRange().start.seconds(), 0.0);
    EXPECT_NEAR(tracks.front()->timeRange().duration.seconds(), 1.0 / 600, 1e-9);
}

TEST(NullAsset, WrittenOncePerProcessWhileItsFileStays)
{
    PrivateCache cache;
    // A file left by an earlier run is replaced.
    std::filesystem::create_directories(cache.placeholder().parent_path());
    std::ofstream(cache.placeholder()) << "stale";
    auto first = nullAsset();
    EXPECT_GT(std::filesystem::file_size(cache.placeholder()), 5u);
    const auto written = inode(cache.placeholder());
    auto second = nullAsset();
    EXPECT_EQ(first, second);
    EXPECT_EQ(inode(cache.placeholder()), written);

    std::filesystem::remove(cache.placeholder());
    auto third = nullAsset();
    EXPECT_NE(third, first);
    EXPECT_TRUE(std::filesystem::exists(cache.placeholder()));
}

TEST(NullAsset, AnotherTemporaryFolderGetsAPlaceholderOfItsOwn)
{
    PrivateCache first;
    EXPECT_EQ(nullAsset()->url(), first.placeholder());
    {
        PrivateCache second;
        EXPECT_EQ(nullAsset()->url(), second.placeholder());
        EXPECT_TRUE(std::filesystem::exists(second.placeholder()));
    }
    // The first folder is the process's again, and its placeholder still stands.
    EXPECT_EQ(nullAsset()->url(), first.placeholder());
}

TEST(NullAsset, ReplacingAnEarlierFileNeverLeavesItsPlaceEmpty)
{
    // Another process sharing the folder may open the placeholder at any moment:
    // the file there is replaced in one step, never removed first.
    PrivateCache cache;
    std::filesystem::create_directories(cache.placeholder().parent_path());
    std::ofstream(cache.placeholder()) << "stale";
    std::atomic<bool> done = false;
    std::atomic<bool> everMissing = false;
    std::thread watcher([&] {
        while (!done)
            if (!std::filesystem::exists(cache.placeholder()))
                everMissing = true;
    });
    auto asset = nullAsset();
    done = true;
    watcher.join();
    EXPECT_FALSE(everMissing);
    EXPECT_GT(std::filesystem::file_size(cache.placeholder()), 5u);
    EXPECT_EQ(asset->asset()->tracksWithMediaType(platform::media::MediaType::video).size(), 1u);
}

TEST(NullAsset, ThreadsAskingAtOnceShareOnePlaceholder)
{
    PrivateCache cache;
    std::vector<std::shared_ptr<AVNullAsset>> assets(8);
    std::vector<std::thread> threads;
    for (auto& asset : assets)
        threads.emplace_back([&asset] { asset = nullAsset(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::set(assets.begin(), assets.end()).size(), 1u);
}

TEST(NullAsset, ErrorsNameTheirCaseAndReason)
{
    const AVNullAsset::Error error(AVNullAsset::Error::Kind::cannotFinishWriting, std::make_exception_ptr(AVNullAsset::Error(AVNullAsset::Error::Kind::timedOut)));
    EXPECT_EQ(error.description(), "AVNullAsset.Error.cannotFinishWriting(reason: AVNullAsset.Error.timedOut)");
    EXPECT_EQ(error.code(), 1);
}

TEST(NullAssetDeathTest, AFileThatCannotBeWrittenStopsTheProgram)
{
    PrivateCache cache;
    // A folder in the placeholder's place cannot be removed as a file.
    std::filesystem::create_directories(cache.placeholder() / "inside");
    EXPECT_DEATH(nullAsset(), "Failed to remove null asset at .*null.mov with error: ");
}

}}
