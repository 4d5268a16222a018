#include "CompositionFixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

using namespace studio;
using studioTest::NotificationRecorder;
using studioTest::track;
using Names = std::vector<std::string>;
using Tracks = Composition::Tracks;
using Position = Composition::Position;

TEST(CompositionTiming, StorylineTracksPlayBackToBack)
{
    auto [a, b, c] = std::tuple {track(2), track(3), track(1)};
    auto composition = Composition::make();
    composition->add(Tracks {a, b, c}, nullptr, std::nullopt, Composition::Offsets {{a, 5}, {b, 0}, {c, 40}});
    auto storyline = composition->storyline({a, b, c});
    EXPECT_EQ(storyline->time().range(), TimeRange(5, 11));
    EXPECT_EQ(composition->offset(a), 5);
    EXPECT_EQ(composition->offset(b), 7);
    EXPECT_EQ(composition->offset(c), 10);
}

TEST(CompositionTiming, CoveredRangesMergeWhenTheyTouch)
{
    struct Case {
        double secondStart;
        double secondDuration;
        std::vector<TimeRange> ranges;
    };
    for (const Case& c : {Case {2, 2, {TimeRange(0, 4)}}, Case {3, 1, {TimeRange(0, 2), TimeRange(3, 4)}}, Case {1, 2, {TimeRange(0, 3)}}}) {
        auto composition = Composition::make();
        composition->add(track(2));
        composition->add(track(c.secondDuration), nullptr, std::nullopt, c.secondStart);
        EXPECT_EQ(composition->time().ranges, c.ranges) << c.secondStart;
        EXPECT_EQ(composition->time().start, c.ranges.front().start);
        EXPECT_EQ(composition->time().end, c.ranges.back().end);
        EXPECT_EQ(composition->time().duration, c.ranges.back().end - c.ranges.front().start);
    }
}

TEST(CompositionTiming, StorylinesSortByTheirFirstTrackEmptyOnesLast)
{
    auto [a, b, c] = std::tuple {track(1), track(1), track(1)};
    auto composition = Composition::make(std::nullopt, std::nullopt, Tracks {a, b, c});
    auto empty1 = composition->storyline(Tracks {});
    auto late = composition->storyline({c});
    auto empty2 = composition->storyline(Tracks {});
    auto early = composition->storyline({a});
    EXPECT_EQ(composition->storylines(), (Composition::Storylines {early, late, empty1, empty2}));
    EXPECT_EQ(empty1->time().range(), TimeRange(0, 0));
    // An emptied storyline stays, even through a normalisation.
    composition->remove(a);
    composition->normalize();
    EXPECT_TRUE(composition->contains(early));
    // Among the storylines without tracks it keeps its place.
    EXPECT_EQ(composition->storylines(), (Composition::Storylines {late, early, empty1, empty2}));
    EXPECT_EQ(early->time().range(), TimeRange(0, 0));
}

TEST(CompositionTiming, NormalizingOffsetsMovesEverythingToZero)
{
    auto [a, b, free] = std::tuple {track(2), track(1), track(1)};
    auto composition = Composition::make();
    composition->add(Tracks {a, b, free}, nullptr, std::nullopt, Composition::Offsets {{a, 3}, {free, 8}});
    auto storyline = composition->storyline({a, b});
    ASSERT_EQ(composition->time().start, 3);
    NotificationRecorder recorder;
    composition->normalizeTrackOffsets();
    EXPECT_EQ(recorder.take(), Names {"Composition"});
    EXPECT_EQ(composition->offset(a), 0);
    EXPECT_EQ(composition->offset(b), 2);
    EXPECT_EQ(composition->offset(free), 5);
    EXPECT_EQ(composition->time().ranges, (std::vector {TimeRange(0, 3), TimeRange(5, 6)}));
    EXPECT_EQ(composition->time().start, 0);
    EXPECT_EQ(storyline->time().range(), TimeRange(0, 3));
    composition->normalizeTrackOffsets();
    EXPECT_EQ(recorder.take(), Names {});
}

TEST(CompositionTiming, ArrangementStacksByLevelThenStart)
{
    struct Case {
        const char* name;
        bool withMain;
        std::vector<std::pair<double, double>> freeTracks; // offset, seconds
        std::vector<int> expected;                          // 0 = the main storyline's track
    };
    const Case cases[] = {
        {"overlapping free tracks stack one above the other", true, {{1, 2}, {2, 2}}, {0, 1, 2}},
        {"separate free tracks share a level, ordered by start", true, {{5, 1}, {1, 1}}, {0, 2, 1}},
        {"without a main storyline free tracks keep their level 0", false, {{5, 1}, {1, 1}}, {0, 2, 1}},
    };
    for (const auto& c : cases) {
        auto base = track(10);
        auto composition = Composition::make();
        Tracks frees;
        for (auto [offset, seconds] : c.freeTracks) {
            frees.push_back(track(seconds));
            composition->add(frees.back(), nullptr, std::nullopt, offset);
        }
        composition->add(base, nullptr, Position::first());
        if (c.withMain)
            composition->setMainStoryline(composition->storyline({base}));
        composition->normalizeTrackArrangement();
        Tracks all {base};
        all.insert(all.end(), frees.begin(), frees.end());
        std::vector<int> order;
        for (auto& t : composition->tracks())
            order.push_back(int(std::find(all.begin(), all.end(), t) - all.begin()));
        EXPECT_EQ(order, c.expected) << c.name;
        NotificationRecorder recorder;
        composition->normalize();
        EXPECT_EQ(recorder.take(), Names {}) << c.name;
    }
}

TEST(CompositionTiming, FreeTrackBeforeTheMainStorylineMovesAboveIt)
{
    auto [main1, main2, free] = std::tuple {track(2), track(2), track(1)};
    auto composition = Composition::make(std::nullopt, std::nullopt, Tracks {main1, free, main2});
    composition->setOffset(1, free);
    composition->setMainStoryline(composition->storyline({main1, main2}));
    NotificationRecorder recorder;
    composition->normalizeTrackArrangement();
    EXPECT_EQ(composition->tracks(), (Tracks {main1, main2, free}));
    EXPECT_EQ(recorder.take(), (Names {"Tracks", "Composition"}));
    composition->normalizeTrackArrangement();
    EXPECT_EQ(recorder.take(), Names {});
}

TEST(CompositionTiming, TrackChangesLayOutAgainUnlessSuspended)
{
    auto t = track(4);
    auto composition = Composition::make(std::nullopt, std::nullopt, Tracks {t});
    NotificationRecorder recorder;
    t->container()->setTrim(Trim {1, 0});
    EXPECT_EQ(composition->time().end, 3);
    EXPECT_EQ(recorder.take(), Names {"Composition"});
    auto scale = t->transform().time();
    scale.scale = 2;
    t->transform().setTime(scale);
    EXPECT_EQ(composition->time().end, 6);
    EXPECT_EQ(recorder.take(), Names {"Composition"});

    // While suspended (a snapshot being restored) changes are not followed.
    CompositionInternals::suspend(*composition, true);
    t->container()->setTrim(Trim {0, 0});
    EXPECT_EQ(composition->time().end, 6);
    EXPECT_EQ(recorder.take(), Names {});
    CompositionInternals::suspend(*composition, false);

    // A removed track is no longer followed.
    composition->remove(t);
    recorder.take();
    t->container()->setTrim(Trim {2, 0});
    EXPECT_EQ(recorder.take(), Names {});
}

// Two threads move tracks between two compositions in opposite directions while a
// third writes trims: every attempt takes its locks all or nothing, so nothing
// deadlocks, and each track ends in exactly one composition.
TEST(CompositionTiming, ConcurrentMovesNeitherDeadlockNorLoseTracks)
{
    auto first = Composition::make();
    auto second = Composition::make();
    Tracks all;
    for (int i = 0; i < 6; ++i) {
        all.push_back(track(5));
        (i % 2 ? second : first)->add(all.back());
    }
    constexpr int rounds = 2000;
    auto mover = [&](const std::shared_ptr<Composition>& from, const std::shared_ptr<Composition>& to, unsigned seed) {
        std::mt19937 random(seed);
        for (int round = 0; round < rounds; ++round) {
            auto tracks = from->tracks();
            if (!tracks.empty())
                to->add(tracks[random() % tracks.size()]);
        }
    };
    std::thread forward(mover, first, second, 1u);
    std::thread backward(mover, second, first, 2u);
    std::thread trimmer([&] {
        for (int round = 0; round < rounds; ++round)
            all[std::size_t(round) % all.size()]->container()->setTrim(Trim {double(round % 3) / 2, 0});
    });
    std::mutex mutex;
    std::condition_variable condition;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock guard(mutex);
        // A deadlock cannot be recovered from: the process stops, failing the test.
        if (!condition.wait_for(guard, std::chrono::seconds(60), [&] { return finished; })) {
            std::fputs("the moves did not finish within 60 s\n", stderr);
            std::abort();
        }
    });
    forward.join();
    backward.join();
    trimmer.join();
    {
        std::lock_guard guard(mutex);
        finished = true;
    }
    condition.notify_all();
    watchdog.join();
    std::size_t total = 0;
    for (auto& composition : {first, second}) {
        for (auto& t : composition->tracks()) {
            EXPECT_EQ(t->composition(), composition);
            EXPECT_EQ(composition->offsets().count(t), 1u);
            ++total;
        }
    }
    EXPECT_EQ(total, all.size());
}
