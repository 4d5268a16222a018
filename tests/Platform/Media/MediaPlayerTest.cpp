#include "AssetFixture.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Media/MediaPlayer.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PlayerItem.hpp"
#include "Platform/Reactive/TestScheduler.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::media;
using namespace std::chrono_literals;

// 2 s of 64×48 at 10 fps, lossless; frame k is flat with red 10·k, green 128, blue 0.
std::filesystem::path indexedMovie()
{
    return assetFixture::movie("player-indexed-tenths.mov", {"-f", "lavfi", "-i",
        "color=black:size=64x48:rate=10:duration=2,format=gbrp,geq=r='10*N':g='128':b='0'", "-c:v", "png"});
}

// The red of the buffer's centre (32ARGB: A, R, G, B in memory).
int centreRed(const PixelBuffer& buffer)
{
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.baseAddress());
    return bytes[(buffer.height() / 2) * buffer.bytesPerRow() + (buffer.width() / 2) * 4 + 1];
}

class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto movie = indexedMovie();
        ASSERT_FALSE(movie.empty());
        item = PlayerItem::make(URLAsset::make(movie));
        player = MediaPlayer::make(clock);
        frames = player->frames().observeValues([this](const MediaPlayer::Frame& frame) {
            std::lock_guard guard(mutex);
            drawn.push_back(int(std::floor(frame.time.seconds() * 10 + 1e-9)));
            reds.push_back(centreRed(*frame.buffer));
        });
    }
    void TearDown() override
    {
        if (frames)
            frames->dispose();
        // Nothing may still draw when the process ends.
        if (player)
            settle();
    }

    // Lets the playback queue draw everything asked for so far.
    void settle() { player->playbackQueue()->sync([] { }); }
    std::vector<int> drawnFrames()
    {
        std::lock_guard guard(mutex);
        return drawn;
    }
    std::vector<int> drawnReds()
    {
        std::lock_guard guard(mutex);
        return reds;
    }

    std::shared_ptr<platform::reactive::TestScheduler> clock = platform::reactive::TestScheduler::make();
    std::shared_ptr<PlayerItem> item;
    std::shared_ptr<MediaPlayer> player;
    platform::reactive::DisposablePtr frames;
    std::mutex mutex;
    std::vector<int> drawn;
    std::vector<int> reds;
};

TEST_F(MediaPlayerTest, AMovieItemShowsItsFirstVideoTrackAsItIs)
{
    EXPECT_EQ(item->status(), PlayerItem::Status::readyToPlay);
    EXPECT_NEAR(item->duration().seconds(), 2.0, 1e-6);
    EXPECT_EQ(item->presentationSize(), (AssetSize {64, 48}));
    EXPECT_EQ(item->videoComposition(), nullptr);
    auto frame = item->frame(MediaTime::make(15, 10));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width(), 64);
    EXPECT_NEAR(centreRed(*frame), 10 * 15, 2);

    // A video composition gives the presentation size, and says so.
    std::vector<AssetSize> sizes;
    auto observation = item->presentationSizeChanges().observeValues([&](const AssetSize& size) { sizes.push_back(size); });
    auto composition = VideoCompositionDescription::make();
    composition->setRenderSize({320, 200});
    item->setVideoComposition(composition);
    EXPECT_EQ(item->presentationSize(), (AssetSize {320, 200}));
    EXPECT_EQ(sizes, (std::vector<AssetSize> {{320, 200}}));
    observation->dispose();
}

TEST_F(MediaPlayerTest, PlayingReportsEveryIntervalOfItemTimeAndDrawsEachFrameOnce)
{
    player->replaceCurrentItem(item);
    std::vector<double> reports;
    auto observer = player->addPeriodicTimeObserver(MediaTime::make(10, 600), nullptr, [&](MediaTime time) { reports.push_back(time.seconds()); });
    settle();
    ASSERT_EQ(drawnFrames(), std::vector<int> {0});

    player->play();
    ASSERT_EQ(reports.size(), 1u) << "one report follows the rate change";
    for (int step = 1; step <= 10; ++step) {
        clock->advance(100ms);
        settle();
    }
    EXPECT_EQ(reports.size(), 61u);
    for (std::size_t k = 1; k < reports.size(); ++k)
        EXPECT_NEAR(reports[k], double(k) / 60, 1e-9) << "report " << k;
    EXPECT_NEAR(player->currentTime().seconds(), 1.0, 1e-6);
    EXPECT_EQ(drawnFrames(), (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const auto reds = drawnReds();
    for (std::size_t k = 0; k < reds.size(); ++k)
        EXPECT_NEAR(reds[k], 10 * int(k), 2) << "frame " << k;

    // Paused, nothing moves.
    player->pause();
    clock->advance(1s);
    EXPECT_NEAR(player->currentTime().seconds(), 1.0, 1e-6);
    EXPECT_EQ(reports.size(), 62u);
    player->removeTimeObserver(observer);
}

TEST_F(MediaPlayerTest, TheEndPostsOnceKeepsTheTimeAndPauses)
{
    player->replaceCurrentItem(item);
    int ends = 0;
    auto& center = platform::foundation::NotificationCenter::defaultCenter();
    auto token = center.addObserver(PlayerItem::didPlayToEndTimeNotification(), item, nullptr, [&](const auto&) {
        ++ends;
        EXPECT_NE(player->rate(), 0) << "the player pauses after the notification";
    });
    std::vector<float> rates;
    auto rateObservation = player->rateChanges().observeValues([&](float rate) { rates.push_back(rate); });

    player->seek(MediaTime::make(18, 10), MediaTime::zero(), MediaTime::zero());
    player->play();
    clock->advance(1s);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->rate(), 0);
    EXPECT_NEAR(player->currentTime().seconds(), 2.0, 1e-9);
    EXPECT_EQ(rates, (std::vector<float> {1, 0}));
    settle();
    EXPECT_EQ(drawnFrames().back(), 19) << "the last frame stays shown";

    // Playing from the end arrives there again at once.
    player->play();
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(player->rate(), 0);
    center.removeObserver(token);
    rateObservation->dispose();
}

TEST_F(MediaPlayerTest, SeeksAreExactAndANewerSeekFinishesAnOlderOne)
{
    player->replaceCurrentItem(item);
    settle();
    std::vector<std::pair<int, bool>> finished;
    std::mutex finishedMutex;
    auto completion = [&](int id) {
        return [&, id](bool done) {
            std::lock_guard guard(finishedMutex);
            finished.emplace_back(id, done);
        };
    };
    // The playback queue is held, so that both seeks wait for it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    player->playbackQueue()->async([released] { released.wait_for(2min); });
    player->seek(MediaTime::make(123, 100), MediaTime::zero(), MediaTime::zero(), completion(1));
    player->seek(MediaTime::make(5, 10), MediaTime::zero(), MediaTime::zero(), completion(2));
    release.set_value();
    settle();
    settle();
    {
        std::lock_guard guard(finishedMutex);
        ASSERT_EQ(finished.size(), 2u);
        EXPECT_EQ(finished[0], (std::pair {1, false}));
        EXPECT_EQ(finished[1], (std::pair {2, true}));
    }
    EXPECT_EQ(player->currentTime(), MediaTime::make(5, 10));
    EXPECT_NEAR(drawnReds().back(), 10 * 5, 2);

    // A seek while paused shows the frame of the seek time exactly.
    player->seek(MediaTime::make(123, 100), MediaTime::zero(), MediaTime::zero());
    settle();
    ASSERT_TRUE(player->currentFrame());
    EXPECT_EQ(player->currentFrame()->time, MediaTime::make(123, 100));
    EXPECT_NEAR(centreRed(*player->currentFrame()->buffer), 10 * 12, 2);
}

TEST_F(MediaPlayerTest, ANegativeRatePausesAndAnEqualRateChangesNothing)
{
    player->replaceCurrentItem(item);
    std::vector<float> rates;
    auto observation = player->rateChanges().observeValues([&](float rate) { rates.push_back(rate); });
    player->setRate(2);
    player->setRate(2);
    player->setRate(-1);
    clock->advance(1s);
    EXPECT_EQ(rates, (std::vector<float> {2, 0}));
    EXPECT_EQ(player->currentTime(), MediaTime::zero());

    // Without an item there is nothing to seek or play.
    auto empty = MediaPlayer::make(clock);
    bool done = true;
    empty->seek(MediaTime::make(1, 1), MediaTime::zero(), MediaTime::zero(), [&](bool finished) { done = finished; });
    EXPECT_FALSE(done);
    EXPECT_EQ(empty->currentTime(), MediaTime::zero());
    observation->dispose();
}

}}
