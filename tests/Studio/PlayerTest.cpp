#include "CompositionFixture.hpp"
#include "MovieFixture.hpp"

#include "Studio/Media/QuickTime.hpp"
#include "Studio/Output/Player.hpp"
#include "Studio/Output/VideoComposition.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Media/PlayerItem.hpp"
#include "Platform/Reactive/TestScheduler.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using namespace std::chrono_literals;
using platform::media::MediaTime;
using platform::reactive::Unit;

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = Player::make(clock);
        auto reactive = player->reactive();
        add(reactive.willPlay().observeValues([this](const Unit&) { record("willPlay"); }));
        add(reactive.didPlay().observeValues([this](const Unit&) { record("didPlay"); }));
        add(reactive.willPause().observeValues([this](const Unit&) { record("willPause"); }));
        add(reactive.didPause().observeValues([this](const Unit&) { record("didPause"); }));
        add(player->playbackTimeChanges().observeValues([this](double time) {
            std::lock_guard guard(mutex);
            playbackTimes.push_back(time);
        }));
    }
    void TearDown() override
    {
        for (auto& observation : observations)
            observation->dispose();
        settle();
    }

    void add(platform::reactive::DisposablePtr observation) { observations.push_back(std::move(observation)); }
    void record(std::string event)
    {
        std::lock_guard guard(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> takeEvents()
    {
        std::lock_guard guard(mutex);
        return std::exchange(events, {});
    }
    std::vector<double> takePlaybackTimes()
    {
        std::lock_guard guard(mutex);
        return std::exchange(playbackTimes, {});
    }
    // Lets the time observer's queue and the playback queue run out; a report may
    // rebuild the item, which sends more reports.
    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            if (auto queue = player->timeObserverQueue())
                queue->sync([] { });
            player->playbackQueue()->sync([] { });
        }
    }
    // A composition of one track of that many seconds, at 10 fps.
    static std::shared_ptr<Composition> composition(double seconds)
    {
        auto composition = Composition::make(std::nullopt, 10.0, Composition::Tracks {studioTest::track(seconds)});
        return composition;
    }

    std::shared_ptr<platform::reactive::TestScheduler> clock = platform::reactive::TestScheduler::make();
    std::shared_ptr<Player> player;
    std::vector<platform::reactive::DisposablePtr> observations;
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<double> playbackTimes;
};

using Events = std::vector<std::string>;

TEST_F(PlayerTest, RateChangesSendTheWillAndDidSignals)
{
    player->setComposition(composition(2.0));
    // Renderable from the start: otherwise the first report while playing rebuilds
    // the item on the time observer's queue, and its signals race the ones checked.
    player->time().setPlayback(0);
    settle();
    takeEvents();

    player->setRate(1);
    EXPECT_EQ(takeEvents(), (Events {"willPlay", "didPlay"}));
    player->setRate(2);
    player->setRate(2);
    EXPECT_EQ(takeEvents(), Events {});
    settle();
    takeEvents();
    player->setRate(0);
    EXPECT_EQ(takeEvents(), (Events {"willPause", "didPause"}));
    player->setRate(0);
    player->setRate(-1);
    EXPECT_EQ(takeEvents(), Events {}) << "a negative rate pauses, and the player is paused";

    // A composition change while playing rebuilds the item around a pause, at the same time.
    player->play();
    settle();
    clock->advance(500ms);
    settle();
    takeEvents();
    const auto item = player->currentItem();
    player->composition()->setFrameRate(20);
    EXPECT_EQ(takeEvents(), (Events {"willPause", "didPause", "willPlay", "didPlay"}));
    EXPECT_NE(player->currentItem(), item);
    EXPECT_NEAR(player->time().current(), 0.5, 1e-6);
    EXPECT_NEAR(player->time().playback(), 0.5, 1e-6);

    // Scrubbing while playing pauses first.
    player->time().setPlayback(1.0);
    EXPECT_EQ(takeEvents(), (Events {"willPause", "didPause"}));
    EXPECT_TRUE(player->isPaused());
}

TEST_F(PlayerTest, APlayOrPauseAskedForFromAnotherThreadDuringARebuildOutlastsItsResume)
{
    // The rebuild pauses the playing player around the new item and plays it again;
    // the rate asked for meanwhile, on another thread, is what the player ends with.
    struct Case {
        const char* name;
        // The signal of the rebuild during which the other thread asks.
        const char* during;
        // Rate asked for: 0 pauses, 1 plays, none asks nothing.
        std::optional<float> asked;
        bool playsAfter;
    };
    const Case cases[] = {
        {"nothing asked", "didPause", std::nullopt, true},
        {"a pause while paused for the rebuild", "didPause", 0.0f, false},
        {"a play while paused for the rebuild", "didPause", 1.0f, true},
        {"a pause just before the resume takes effect", "willPlay", 0.0f, false},
    };
    for (const auto& c : cases) {
        player->setComposition(composition(2.0));
        player->play();
        settle();
        bool rebuilding = false;
        bool asked = false;
        auto ask = [&](const char* signal) {
            if (!rebuilding || asked || std::string(signal) != c.during || !c.asked)
                return;
            asked = true;
            std::thread other([&] { player->setRate(*c.asked); });
            other.join();
        };
        auto reactive = player->reactive();
        auto paused = reactive.didPause().observeValues([&](const Unit&) { ask("didPause"); });
        auto plays = reactive.willPlay().observeValues([&](const Unit&) { ask("willPlay"); });
        rebuilding = true;
        player->composition()->setFrameRate(20);
        rebuilding = false;
        paused->dispose();
        plays->dispose();
        EXPECT_EQ(asked, c.asked.has_value()) << c.name;
        EXPECT_EQ(player->isPlaying(), c.playsAfter) << c.name;
        player->pause();
        settle();
    }
}

TEST_F(PlayerTest, PlayingStartsAtTheStoredTimeOrFromTheStartAtTheEnd)
{
    struct Case {
        double stored;
        double start;
    };
    for (const auto& [stored, start] : {Case {2.0, 0.0}, Case {1.5, 1.5}}) {
        player->setComposition(composition(2.0));
        player->time().setPlayback(stored);
        settle();
        player->play();
        EXPECT_NEAR(player->time().current(), start, 1e-9) << "stored " << stored;
        player->pause();
        settle();
    }
}

TEST_F(PlayerTest, ScrubbingSeeksInsideTheCompositionAndRebuildsWhenRenderabilityFlips)
{
    player->setComposition(composition(2.0));
    settle();
    player->time().setPlayback(1.0);
    auto item = player->currentItem();
    EXPECT_NEAR(player->time().current(), 1.0, 1e-9);
    EXPECT_NE(item, nullptr);

    struct Case {
        double time;
        double current;
        bool rebuilds;
    };
    const std::vector<Case> cases {
        {2.0, 2.0, false},
        {2.5, 2.0, true},
        {-0.5, 2.0, false},
        {0.5, 0.5, true},
    };
    for (const auto& scrub : cases) {
        takePlaybackTimes();
        player->time().setPlayback(scrub.time);
        EXPECT_NEAR(player->time().current(), scrub.current, 1e-9) << "scrub to " << scrub.time;
        EXPECT_EQ(player->time().playback(), scrub.time);
        EXPECT_EQ(takePlaybackTimes(), std::vector<double> {scrub.time});
        EXPECT_EQ(player->currentItem() != item, scrub.rebuilds) << "scrub to " << scrub.time;
        item = player->currentItem();
    }

    // Without a composition scrubbing only stores and sends the time.
    player->setComposition(nullptr);
    player->time().setPlayback(1.0);
    EXPECT_EQ(player->time().playback(), 1.0);
    EXPECT_EQ(player->currentItem(), nullptr);
}

TEST_F(PlayerTest, TheReactivePlaybackTimeScrubsWhenWrittenAndFollowsPlaying)
{
    player->setComposition(composition(2.0));
    settle();
    auto playback = player->reactive().time().playback();
    std::vector<double> seen;
    add(playback->signal().observeValues([&](double time) {
        std::lock_guard guard(mutex);
        seen.push_back(time);
    }));

    playback->setValue(1.0);
    EXPECT_NEAR(player->time().current(), 1.0, 1e-9) << "writing scrubs";
    EXPECT_EQ(playback->value(), 1.0);
    EXPECT_EQ(player->time().playback(), 1.0);

    // A bound source scrubs too, outside the composition as well.
    auto source = platform::reactive::MutableProperty<double>::make(2.5);
    auto binding = platform::reactive::bind(playback->bindingTarget(), *source);
    EXPECT_EQ(player->time().playback(), 2.5);
    EXPECT_NEAR(player->time().current(), 2.0, 1e-9) << "outside the composition nothing seeks";
    binding->dispose();

    playback->setValue(0.5);
    player->play();
    settle();
    clock->advance(500ms);
    settle();
    player->pause();
    EXPECT_NEAR(playback->value(), 1.0, 1e-6) << "playing moves the property with the reports";
    std::lock_guard guard(mutex);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ((std::vector<double> {seen[0], seen[1], seen[2]}), (std::vector<double> {1.0, 2.5, 0.5}));
    EXPECT_NEAR(seen.back(), 1.0, 1e-6);
}

TEST_F(PlayerTest, LoopingRestartsAtTheEndAndNotLoopingPausesThere)
{
    player->setComposition(composition(2.0));
    player->time().setPlayback(1.5);
    settle();
    int ends = 0;
    auto& center = platform::foundation::NotificationCenter::defaultCenter();
    auto token = center.addObserver(platform::media::PlayerItem::didPlayToEndTimeNotification(), {}, nullptr, [&](const auto&) { ++ends; });

    player->setIsLooping(true);
    player->play();
    settle();
    for (int step = 0; step < 5; ++step) {
        clock->advance(100ms);
        settle();
    }
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->time().current(), 0.0, 1e-9);
    EXPECT_EQ(player->time().playback(), 0.0);
    // The end was reported, then the time went back to the start.
    auto times = takePlaybackTimes();
    ASSERT_FALSE(times.empty());
    EXPECT_NE(std::find(times.begin(), times.end(), 2.0), times.end());
    EXPECT_LT(times.back(), 2.0);
    clock->advance(100ms);
    settle();
    EXPECT_NEAR(player->time().playback(), 0.1, 1e-9);

    player->setIsLooping(false);
    takeEvents();
    for (int step = 0; step < 20; ++step) {
        clock->advance(100ms);
        settle();
    }
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(player->isPaused());
    EXPECT_EQ(takeEvents(), (Events {"willPause", "didPause"}));
    EXPECT_NEAR(player->time().current(), 2.0, 1e-9);
    EXPECT_NEAR(player->time().playback(), 2.0, 1e-9);

    // Reports while paused change nothing.
    takePlaybackTimes();
    player->seek(1.0);
    settle();
    EXPECT_EQ(takePlaybackTimes(), std::vector<double> {});
    EXPECT_NEAR(player->time().playback(), 2.0, 1e-9);
    center.removeObserver(token);
}

TEST_F(PlayerTest, OneSecondOfPlayingReportsSixtyIntervals)
{
    player->setComposition(composition(2.0));
    player->time().setPlayback(0.0);
    settle();
    player->play();
    settle();
    takePlaybackTimes();
    for (int step = 0; step < 10; ++step) {
        clock->advance(100ms);
        settle();
    }
    std::set<int> intervals;
    for (double time : takePlaybackTimes()) {
        const double ticks = time * 60;
        EXPECT_NEAR(ticks, std::round(ticks), 1e-6);
        intervals.insert(int(std::lround(ticks)));
    }
    EXPECT_EQ(intervals.size(), 60u);
    EXPECT_EQ(*intervals.begin(), 1);
    EXPECT_EQ(*intervals.rbegin(), 60);
}

TEST_F(PlayerTest, TheSameCompositionRebuildsNothingAndNoneRemovesTheItem)
{
    auto subject = composition(2.0);
    std::vector<std::optional<Size>> sizes;
    add(player->compositionSizeChanges().observeValues([&](const std::optional<Size>& size) { sizes.push_back(size); }));
    player->setComposition(subject);
    const int builds = player->itemBuildCount();
    const auto item = player->currentItem();
    player->setComposition(subject);
    player->setPresentation(VideoPresentation::play());
    EXPECT_EQ(player->itemBuildCount(), builds);
    EXPECT_EQ(player->currentItem(), item);
    subject->setFrameRate(20);
    EXPECT_EQ(player->itemBuildCount(), builds + 1) << "one subscription, one rebuild";

    player->setComposition(nullptr);
    EXPECT_EQ(player->currentItem(), nullptr);
    EXPECT_EQ(player->compositionSize(), std::nullopt);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes.back(), std::nullopt);
    subject->setFrameRate(30);
    EXPECT_EQ(player->itemBuildCount(), builds + 1) << "the old composition is no longer followed";
}

TEST_F(PlayerTest, ThePresentationChoosesTheSizeAndTheRenderSize)
{
    const auto movie = movieFixture::movie("player-640x480.mov", {"-f", "lavfi", "-i", "color=gray:size=640x480:rate=10:duration=1", "-c:v", "png"});
    ASSERT_FALSE(movie.empty());
    auto subject = Composition::make(QuickTime::make(movie));
    subject->setSize(Size(300.0, 200.0, 2.0));
    auto presentationSizes = presentationSize(player);

    player->setPresentation(VideoPresentation::edit(VideoPresentation::Edit::crop));
    player->setComposition(subject);
    EXPECT_EQ(player->compositionSize(), Size(640.0, 480.0, 1.0));
    EXPECT_EQ(player->currentItem()->presentationSize(), (platform::media::AssetSize {640, 480}));
    EXPECT_EQ(presentationSizes->value(), (platform::media::AssetSize {640, 480}));
    auto layer = std::dynamic_pointer_cast<VideoComposition::LayerInstruction>(player->currentItem()->videoComposition()->instructions().front());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->presentation(), VideoPresentation::edit(VideoPresentation::Edit::crop));

    player->setPresentation(VideoPresentation::play());
    EXPECT_EQ(player->compositionSize(), Size(300.0, 200.0, 2.0));
    EXPECT_EQ(player->currentItem()->presentationSize(), (platform::media::AssetSize {600, 400}));
    EXPECT_EQ(presentationSizes->value(), (platform::media::AssetSize {600, 400}));
    EXPECT_EQ(layer->presentation(), VideoPresentation::play());

    // A configuration change applies the size rule only.
    const int builds = player->itemBuildCount();
    subject->setSize(Size(320.0, 240.0, 2.0));
    EXPECT_EQ(player->compositionSize(), Size(320.0, 240.0, 2.0));
    EXPECT_GE(player->itemBuildCount(), builds);
}

}}
