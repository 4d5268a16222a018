#include "CompositionFixture.hpp"

#include "Studio/Output/VideoComposition.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>
#include <tuple>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using studioTest::NotificationRecorder;
using studioTest::track;
using Names = std::vector<std::string>;
using Tracks = Composition::Tracks;

void crop(const std::shared_ptr<Track>& track, std::optional<petrin::Rect> rect)
{
    auto image = track->transform().image();
    image.crop = rect;
    track->transform().setImage(image);
}

// Everything undo must bring back, storyline ranges included.
using Source = VideoComposition::LayerInstruction::Source;
struct State {
    Tracks tracks;
    Composition::Storylines storylines;
    std::vector<Tracks> storylineTracks;
    std::vector<TimeRange> storylineRanges;
    std::shared_ptr<Storyline> main;
    Composition::Offsets offsets;
    Composition::Time time;
    Size size;
    double rate = 0;
    std::vector<Trim> trims;
    std::vector<Track::Transform::Image> images;
    std::vector<Track::Transform::Time> scales;
    std::vector<std::shared_ptr<Storyline>> links;
    std::vector<Source> sources;
    bool operator==(const State& other) const
    {
        return std::tie(tracks, storylines, storylineTracks, storylineRanges, main, offsets, time, rate, trims, images, scales, links, sources)
            == std::tie(other.tracks, other.storylines, other.storylineTracks, other.storylineRanges, other.main, other.offsets, other.time,
                other.rate, other.trims, other.images, other.scales, other.links, other.sources)
            && size.width == other.size.width && size.height == other.size.height && size.pixelDensity == other.size.pixelDensity;
    }
};
State capture(Composition& composition)
{
    State state {composition.tracks(), composition.storylines(), {}, {}, composition.mainStoryline(), composition.offsets(), composition.time(),
        composition.size(), composition.frameRate(), {}, {}, {}, {}, {}};
    for (auto& storyline : state.storylines) {
        state.storylineTracks.push_back(composition.tracksIn(storyline));
        state.storylineRanges.push_back(storyline->time().range());
    }
    for (auto& track : state.tracks) {
        state.trims.push_back(track->container()->trim());
        state.images.push_back(track->transform().image());
        state.scales.push_back(track->transform().time());
        state.links.push_back(track->storyline());
    }
    // Platform track ids are new on every rebuild; the sources are compared in id order.
    for (auto& [id, source] : composition.primitive().mutableObjects.video->instruction()->sources())
        state.sources.push_back(source);
    return state;
}

// Undoes every recorded step, then redoes them, comparing each state with the one
// recorded after that step.
void expectUndoAndRedoReproduce(Composition& composition, const std::vector<std::shared_ptr<Snapshot>>& undo, const std::vector<State>& states, unsigned seed)
{
    std::vector<std::shared_ptr<Snapshot>> redo;
    for (std::size_t i = undo.size(); i-- > 0;) {
        redo.push_back(composition.snapshot());
        undo[i]->restore();
        ASSERT_TRUE(capture(composition) == states[i]) << "seed " << seed << " undo to state " << i;
    }
    for (std::size_t i = redo.size(); i-- > 0;) {
        redo[i]->restore();
        ASSERT_TRUE(capture(composition) == states[redo.size() - i]) << "seed " << seed << " redo to state " << redo.size() - i;
    }
}

template <typename T>
bool holds(const std::vector<T>& values, const T& value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

TEST(CompositionSnapshot, RestoringACropPostsOnlyTheChange)
{
    auto [a, b] = std::tuple {track(2), track(3)};
    auto composition = Composition::make(std::nullopt, std::nullopt, Tracks {a, b});
    auto snapshot = composition->snapshot();
    EXPECT_FALSE(snapshot->isMutable());
    crop(a, petrin::Rect::make(0, 0, 10, 10));
    EXPECT_TRUE(snapshot->isMutable());
    NotificationRecorder recorder;
    std::vector<std::optional<petrin::Rect>> sent;
    auto observation = a->imageTransformSignal().observeValues([&](const Track::Transform::Image& image) { sent.push_back(image.crop); });
    snapshot->restore();
    EXPECT_FALSE(a->transform().image().crop);
    EXPECT_EQ(sent, std::vector<std::optional<petrin::Rect>> {std::nullopt});
    EXPECT_EQ(recorder.take(), Names {"Composition"});
    EXPECT_FALSE(snapshot->isMutable());
    snapshot->restore();
    EXPECT_EQ(recorder.take(), Names {});

    auto sized = composition->snapshot();
    composition->setCrop(petrin::Rect::make(0, 0, 20, 10));
    recorder.take();
    sized->restore();
    EXPECT_EQ(recorder.take(), (Names {"Composition", "Configuration"}));
    EXPECT_EQ(composition->size().width, 1280);
    EXPECT_EQ(composition->primitive().mutableObjects.video->renderSize().width, 1280);
}

TEST(CompositionSnapshot, RemovedAndAddedTracksComeAndGo)
{
    auto [a, b, c] = std::tuple {track(2), track(3), track(1)};
    auto composition = Composition::make(std::nullopt, std::nullopt, Tracks {a, b, c});
    auto storyline = composition->storyline({a, b});
    composition->setMainStoryline(storyline);
    auto before = composition->snapshot();
    composition->remove(b);
    NotificationRecorder recorder;
    before->restore();
    EXPECT_EQ(recorder.take(), (Names {"Tracks", "Storylines", "Composition"}));
    EXPECT_EQ(composition->tracks(), (Tracks {a, b, c}));
    EXPECT_EQ(b->composition(), composition);
    EXPECT_EQ(b->storyline(), storyline);
    EXPECT_EQ(composition->offset(b), 2);
    // It is followed again: a trim lays the composition out.
    b->container()->setTrim(Trim {1, 0});
    EXPECT_EQ(recorder.take(), Names {"Composition"});
    EXPECT_EQ(composition->offset(c), 0);
    EXPECT_EQ(storyline->time().range(), TimeRange(0, 4));

    auto withoutD = composition->snapshot();
    auto d = track(1);
    composition->add(d, storyline);
    withoutD->restore();
    EXPECT_FALSE(d->composition());
    EXPECT_FALSE(d->storyline());
    recorder.take();
    d->container()->setTrim(Trim {0.5, 0});
    EXPECT_EQ(recorder.take(), Names {});

    // A free track moved into a storyline is free again.
    auto free = composition->snapshot();
    composition->add(c, storyline);
    free->restore();
    EXPECT_FALSE(c->storyline());
}

TEST(CompositionSnapshot, OrderAndSharedContainers)
{
    auto a = track(2);
    auto b = Track::make(a->container());
    auto composition = Composition::make(std::nullopt, std::nullopt, Tracks {a, b});
    auto snapshot = composition->snapshot();
    composition->arrange(a, Composition::Position::last());
    a->container()->setTrim(Trim {0.5, 0});
    NotificationRecorder recorder;
    snapshot->restore();
    EXPECT_EQ(recorder.take(), (Names {"Tracks", "Composition"}));
    EXPECT_EQ(composition->tracks(), (Tracks {a, b}));
    EXPECT_EQ(a->container()->trim(), Trim {});
    const auto sources = composition->primitive().mutableObjects.video->instruction()->sources();
    for (auto& [id, source] : sources)
        EXPECT_EQ(source.index, source.track == a ? 0 : 1);
}

TEST(CompositionSnapshot, UndoAndRedoOfRandomEditsReproduceEveryState)
{
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        auto composition = Composition::make(std::nullopt, std::nullopt, Tracks {track(2), track(3)});
        std::vector<State> states {capture(*composition)};
        std::vector<std::shared_ptr<Snapshot>> undo;
        for (int step = 0; step < 30; ++step) {
            auto snapshot = composition->snapshot();
            auto tracks = composition->tracks();
            auto storylines = composition->storylines();
            auto pick = [&] { return tracks[random() % tracks.size()]; };
            switch (random() % 14) {
            case 0: composition->add(track(1 + random() % 3), nullptr, std::nullopt, double(random() % 4)); break;
            case 1: if (tracks.size() > 1) composition->remove(pick()); break;
            case 2: composition->arrange(pick(), Composition::Position::first()); break;
            case 3: composition->split(pick(), double(random() % 5) + 0.5); break;
            case 4: pick()->container()->setTrim(Trim {double(random() % 2) / 2, 0}); break;
            case 5: crop(pick(), petrin::Rect::make(0, 0, 10 + random() % 3, 10)); break;
            case 6: composition->setMainStoryline(composition->storyline({pick()})); break;
            case 7: composition->setOffset(double(random() % 7) / 2 - 1, pick()); break;
            case 8: composition->setSize(Size(640 + 320 * int(random() % 3), 480, double(1 + random() % 2))); break;
            case 9: composition->setFrameRate(std::array {24.0, 29.97, 30.0, 60.0}[random() % 4]); break;
            case 10: composition->storyline({pick()}); break;
            case 11: if (!storylines.empty()) composition->remove(storylines[random() % storylines.size()]); break;
            case 12: if (!storylines.empty()) composition->add(track(1), storylines[random() % storylines.size()]); break;
            case 13: pick()->transform().setTime(Track::Transform::Time {double(1 + random() % 3) / 2}); break;
            }
            if (snapshot->isMutable()) {
                undo.push_back(snapshot);
                states.push_back(capture(*composition));
            }
        }
        expectUndoAndRedoReproduce(*composition, undo, states, seed);
    }
}

// The timeline's gestures as its actions make them, each one undo step.
TEST(CompositionSnapshot, UndoAndRedoOfEditorGesturesReproduceEveryState)
{
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        std::mt19937 random(seed);
        auto composition = Composition::make(std::nullopt, 30.0, Tracks {track(2), track(3), track(4)});
        composition->setMainStoryline(composition->storyline({composition->tracks()[0], composition->tracks()[1]}));
        std::vector<State> states {capture(*composition)};
        std::vector<std::shared_ptr<Snapshot>> undo;
        for (int step = 0; step < 40; ++step) {
            auto snapshot = composition->snapshot();
            const auto tracks = composition->tracks();
            const auto storylines = composition->storylines();
            auto pick = [&] { return tracks[random() % tracks.size()]; };
            // A free track or a storyline's first track, whose start is its own.
            auto leading = [&](const std::shared_ptr<Track>& track) {
                auto storyline = track->storyline();
                const auto members = storyline ? composition->tracksIn(storyline) : Tracks {};
                return members.empty() || members.front() == track;
            };
            switch (random() % 9) {
            case 0: { // a drag of a track's start
                auto dragged = pick();
                composition->normalizeTrackArrangement();
                if (leading(dragged))
                    composition->setOffset(composition->frameTime(double(random() % 40) / 10 - 1), dragged);
                composition->normalize();
                break;
            }
            case 1: { // a drop before or after another track
                auto dragged = pick(), target = pick();
                composition->normalizeTrackArrangement();
                if (dragged != target) {
                    const auto position = random() % 2 ? Composition::Position::before(target) : Composition::Position::after(target);
                    if (dragged->storyline() && dragged->storyline() == target->storyline())
                        composition->arrange(dragged, position);
                    else if (auto into = target->storyline()) {
                        if (auto from = dragged->storyline())
                            from->remove(dragged);
                        composition->add(dragged, into, position);
                    } else {
                        if (auto from = dragged->storyline())
                            from->remove(dragged);
                        composition->arrange(dragged, position);
                    }
                }
                composition->normalize();
                break;
            }
            case 2: { // a move into another storyline, at its end
                if (storylines.empty())
                    break;
                auto moved = pick();
                auto into = storylines[random() % storylines.size()];
                if (auto from = moved->storyline(); from && from != into)
                    from->remove(moved);
                composition->add(moved, into);
                composition->normalize();
                break;
            }
            case 3: { // a left-edge trim
                auto trimmed = pick();
                composition->normalizeTrackArrangement();
                const Trim trim = trimmed->container()->trim();
                const double start = trimmed->time().start();
                const double cut = double(random() % 5) / 10;
                if (trimmed->container()->duration() - cut > 0.1) {
                    trimmed->container()->setTrim(Trim {trim.start + cut, trim.end});
                    if (leading(trimmed))
                        composition->setOffset(composition->frameTime(start + cut * trimmed->transform().time().scale), trimmed);
                }
                composition->normalize();
                break;
            }
            case 4: { // a duplicate after the original
                auto original = pick();
                auto copy = original->duplicate();
                composition->add(copy, nullptr, Composition::Position::after(original), original->time().end());
                if (auto storyline = original->storyline())
                    composition->add(copy, storyline);
                composition->normalizeTrackOffsets();
                break;
            }
            case 5: // a storyline removed
                if (!storylines.empty())
                    composition->remove(storylines[random() % storylines.size()]);
                break;
            case 6: // a crop of the composition
                composition->setCrop(petrin::Rect::make(0, 0, 100 + 10 * (random() % 4), 80));
                break;
            case 7: // a speed change
                pick()->transform().setTime(Track::Transform::Time {std::array {0.5, 1.0, 2.0}[random() % 3]});
                break;
            case 8: // a new storyline of one free track
                if (auto free = pick(); !free->storyline())
                    composition->storyline({free});
                break;
            }
            if (snapshot->isMutable()) {
                undo.push_back(snapshot);
                states.push_back(capture(*composition));
            }
        }
        expectUndoAndRedoReproduce(*composition, undo, states, seed);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(CompositionSnapshotDeathTest, ARestoredTrackOwnedElsewhereStops)
{
    auto a = track(1);
    auto composition = Composition::make(std::nullopt, std::nullopt, Tracks {a});
    auto snapshot = composition->snapshot();
    auto other = Composition::make();
    other->add(a);
    EXPECT_DEATH(snapshot->restore(), "Restored track composition must be `nil`.");
}

TEST(CompositionSnapshot, RestoresWhileFourThreadsEdit)
{
    auto composition = Composition::make(std::nullopt, std::nullopt, Tracks {track(2), track(3), track(1)});
    const auto first = composition->snapshot();
    const Tracks initial = composition->tracks();
    std::atomic<bool> stop {false};
    std::atomic<int> restores {0};

    // A deadlock stops the run with a message instead of hanging ctest.
    std::mutex watchMutex;
    std::condition_variable watchDone;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock guard(watchMutex);
        if (!watchDone.wait_for(guard, std::chrono::seconds(90), [&] { return finished; })) {
            std::fprintf(stderr, "Snapshot stress deadlocked after %d restores\n", restores.load());
            std::abort();
        }
    });

    auto editor = [&](unsigned seed, auto edit) {
        return std::thread([&, seed, edit] {
            std::mt19937 random(seed);
            while (!stop.load()) {
                auto tracks = composition->tracks();
                if (!tracks.empty())
                    edit(random, tracks[random() % tracks.size()]);
            }
        });
    };
    std::vector<std::thread> threads;
    // At most 8 tracks: a restore holds every track's lock at once, and the
    // sanitizer's deadlock detector tracks no more than 64 held locks per thread.
    threads.push_back(editor(1, [&](std::mt19937& random, const std::shared_ptr<Track>& picked) {
        const bool roomy = composition->tracks().size() < 8;
        switch (random() % 5) {
        case 0: if (roomy) composition->add(track(1 + random() % 2)); break;
        case 1: if (composition->tracks().size() > 2) composition->remove(picked); break;
        case 2: composition->arrange(picked, Composition::Position::first()); break;
        case 3: if (roomy) composition->split(picked, double(random() % 4) + 0.5); break;
        case 4: composition->arrange(picked, Composition::Position::last()); break;
        }
    }));
    threads.push_back(editor(2, [&](std::mt19937& random, const std::shared_ptr<Track>& picked) {
        switch (random() % 3) {
        case 0: composition->setMainStoryline(composition->storyline({picked})); break;
        case 1: if (auto storylines = composition->storylines(); !storylines.empty()) composition->remove(storylines.front()); break;
        case 2: composition->setFrameRate(random() % 2 ? 24 : 30); break;
        }
    }));
    threads.push_back(editor(3, [](std::mt19937& random, const std::shared_ptr<Track>& picked) {
        picked->container()->setTrim(Trim {double(random() % 3) / 4, 0});
    }));
    threads.push_back(editor(4, [](std::mt19937& random, const std::shared_ptr<Track>& picked) {
        crop(picked, petrin::Rect::make(0, 0, 10 + random() % 5, 10));
        picked->transform().setTime(Track::Transform::Time {double(1 + random() % 2)});
    }));
    threads.emplace_back([&] {
        std::vector<std::shared_ptr<Snapshot>> taken;
        std::mt19937 random(5);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            taken.push_back(composition->snapshot());
            taken[random() % taken.size()]->restore();
            ++restores;
            if (taken.size() > 16)
                taken.erase(taken.begin());
        }
        stop.store(true);
    });
    for (auto& thread : threads)
        thread.join();
    {
        std::lock_guard guard(watchMutex);
        finished = true;
    }
    watchDone.notify_all();
    watchdog.join();

    EXPECT_GT(restores.load(), 0);
    auto offsets = composition->offsets();
    EXPECT_EQ(offsets.size(), composition->tracks().size());
    for (auto& track : composition->tracks()) {
        EXPECT_EQ(track->composition(), composition);
        EXPECT_TRUE(offsets.contains(track));
        if (auto storyline = track->storyline()) {
            EXPECT_TRUE(holds(composition->tracksIn(storyline), track));
        }
    }
    for (auto& storyline : composition->storylines()) {
        EXPECT_EQ(storyline->composition(), composition);
        for (auto& track : composition->tracksIn(storyline))
            EXPECT_EQ(track->storyline(), storyline);
    }
    // Alone again, the first state comes back whole.
    first->restore();
    EXPECT_FALSE(first->isMutable());
    EXPECT_EQ(composition->tracks(), initial);
    EXPECT_TRUE(composition->storylines().empty());
    std::set<int> indices;
    for (auto& [id, source] : composition->primitive().mutableObjects.video->instruction()->sources()) {
        EXPECT_TRUE(holds(initial, source.track));
        indices.insert(source.index);
    }
    EXPECT_EQ(indices, (std::set<int> {0, 1, 2}));
    for (auto& track : initial) {
        EXPECT_EQ(track->container()->trim(), Trim {});
        EXPECT_FALSE(track->transform().image().crop);
    }
}

TEST(CompositionSnapshotDeathTest, ARestoredStorylineOwnedElsewhereStops)
{
    auto a = track(1);
    auto composition = Composition::make(std::nullopt, std::nullopt, Tracks {a, track(2)});
    auto storyline = composition->storyline({a});
    auto snapshot = composition->snapshot();
    composition->remove(storyline);
    ASSERT_FALSE(storyline->composition());
    auto other = Composition::make();
    other->add(track(1), storyline);
    ASSERT_EQ(storyline->composition(), other);
    EXPECT_DEATH(snapshot->restore(), "Restored storyline composition must be `nil`.");
}

}}
