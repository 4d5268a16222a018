#include "CompositionFixture.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using studioTest::NotificationRecorder;
using studioTest::track;
using Names = std::vector<std::string>;
using Tracks = Composition::Tracks;
using Position = Composition::Position;

Tracks tracks(int count)
{
    Tracks list;
    for (int i = 0; i < count; ++i)
        list.push_back(track(1 + i));
    return list;
}

// Indexes of `order` in `original` ("t1" = original[0]).
std::vector<int> order(const Tracks& original, const Tracks& order)
{
    std::vector<int> result;
    for (auto& track : order)
        result.push_back(int(std::find(original.begin(), original.end(), track) - original.begin()) + 1);
    return result;
}

TEST(CompositionEditing, AddingWithoutOrWithPosition)
{
    auto composition = Composition::make();
    NotificationRecorder recorder;
    composition->add(Tracks {});
    EXPECT_EQ(recorder.take(), Names {});
    auto a = track(2);
    auto b = track(3);
    composition->add(a);
    composition->add(b, nullptr, Position::first());
    EXPECT_EQ(composition->tracks(), (Tracks {b, a}));
    EXPECT_EQ(composition->offset(a), 0);
    EXPECT_EQ(a->composition(), composition);
    EXPECT_EQ(recorder.take(), (Names {"Tracks", "Composition", "Tracks", "Composition"}));
    // A reference track outside the composition counts as no position.
    auto c = track(1);
    composition->add(c, nullptr, Position::before(track(1)), 5.0);
    EXPECT_EQ(composition->tracks(), (Tracks {b, a, c}));
    EXPECT_EQ(composition->offset(c), 5);
}

TEST(CompositionEditing, ArrangingMovesListedTracks)
{
    struct Case {
        int count;
        std::vector<int> moved;
        Position::Kind kind;
        int reference;
        std::vector<int> expected;
        bool posts;
    };
    const Case cases[] = {
        {4, {1}, Position::Kind::after, 4, {2, 3, 4, 1}, true},
        {4, {4}, Position::Kind::before, 1, {4, 1, 2, 3}, true},
        {4, {2}, Position::Kind::before, 2, {1, 2, 3, 4}, false},
        {4, {2}, Position::Kind::after, 2, {1, 2, 3, 4}, false},
        {5, {1, 2}, Position::Kind::after, 3, {3, 1, 2, 4, 5}, true},
        {4, {1, 2}, Position::Kind::last, 0, {3, 4, 1, 2}, true},
        {4, {3, 4}, Position::Kind::first, 0, {3, 4, 1, 2}, true},
    };
    for (const auto& c : cases) {
        auto list = tracks(c.count);
        auto composition = Composition::make(std::nullopt, std::nullopt, list);
        Tracks moved;
        for (int index : c.moved)
            moved.push_back(list[index - 1]);
        NotificationRecorder recorder;
        composition->arrange(moved, Position {c.kind, c.reference ? list[c.reference - 1] : nullptr});
        EXPECT_EQ(order(list, composition->tracks()), c.expected) << c.expected.front();
        EXPECT_EQ(recorder.take(), (c.posts ? Names {"Tracks", "Composition"} : Names {}));
    }
}

TEST(CompositionEditing, StorylinesKeepTheirStart)
{
    auto [a, b, c] = std::tuple {track(2), track(3), track(1)};
    auto composition = Composition::make();
    composition->add(a, nullptr, std::nullopt, 5.0);
    composition->add(b);
    auto storyline = composition->storyline({a, b});
    EXPECT_EQ(storyline->time().range(), TimeRange(5, 10));
    EXPECT_EQ(composition->offset(b), 7);
    EXPECT_FALSE(storyline->isMain());

    // In front of the first track: the new one takes over the start.
    composition->add(Tracks {c}, storyline, Position::before(a));
    EXPECT_EQ(storyline->tracks(), (Tracks {c, a, b}));
    EXPECT_EQ(composition->offset(c), 5);
    EXPECT_EQ(storyline->time().range(), TimeRange(5, 11));

    // The first track leaves: the next starts where it started.
    composition->remove(c);
    EXPECT_EQ(storyline->tracks(), (Tracks {a, b}));
    EXPECT_EQ(composition->offset(a), 5);
    EXPECT_FALSE(c->composition());
    EXPECT_EQ(storyline->time().range(), TimeRange(5, 10));
}

TEST(CompositionEditing, RemovingFromStorylines)
{
    auto [a, b, c] = std::tuple {track(2), track(3), track(1)};
    auto composition = Composition::make(std::nullopt, std::nullopt, Tracks {a, b, c});
    auto first = composition->storyline({a, b});
    auto second = composition->storyline({c});
    composition->setMainStoryline(first);
    NotificationRecorder recorder;

    composition->remove(a, second);
    EXPECT_EQ(recorder.take(), Names {});
    EXPECT_EQ(a->storyline(), first);

    composition->remove(a, first);
    EXPECT_EQ(recorder.take(), (Names {"Storylines", "Composition"}));
    EXPECT_FALSE(a->storyline());
    EXPECT_TRUE(composition->contains(a));
    EXPECT_EQ(composition->offset(a), 0);

    // One storyline not in the composition is skipped; the main one is cleared.
    composition->remove(Composition::Storylines {Storyline::make(), first});
    EXPECT_FALSE(composition->mainStoryline());
    EXPECT_FALSE(composition->contains(first));
    EXPECT_FALSE(first->composition());
    EXPECT_FALSE(b->storyline());
    EXPECT_TRUE(composition->contains(second));
    EXPECT_EQ(recorder.take(), (Names {"Storylines", "Composition"}));
}

TEST(CompositionEditing, MovingBetweenCompositionsPostsAfterEveryLockIsFree)
{
    auto a = track(2);
    auto source = Composition::make(std::nullopt, std::nullopt, Tracks {a, track(1)});
    auto target = Composition::make();
    NotificationRecorder recorder;
    recorder.tag(source, "A");
    recorder.tag(target, "B");
    std::vector<bool> free;
    recorder.onPost = [&](const platform::foundation::Notification&) {
        // Another thread finds every lock free while observers run.
        std::thread probe([&] {
            bool all = true;
            for (auto& lock : {source->lock(), target->lock(), a->lock()}) {
                if (lock->tryLock())
                    lock->unlock(true);
                else
                    all = false;
            }
            free.push_back(all);
        });
        probe.join();
    };
    target->add(a);
    recorder.onPost = nullptr;
    EXPECT_EQ(recorder.take(), (Names {"A:Tracks", "A:Composition", "B:Tracks", "B:Composition"}));
    EXPECT_EQ(free, std::vector<bool>(4, true));
    EXPECT_FALSE(source->contains(a));
    EXPECT_TRUE(target->contains(a));
    EXPECT_EQ(a->composition(), target);
    EXPECT_EQ(source->offsets().count(a), 0u);
}

TEST(CompositionEditing, SplitCutsOnlyInsideTheTrack)
{
    auto t = track(4);
    auto composition = Composition::make();
    composition->add(t, nullptr, std::nullopt, 2.0);
    auto storyline = composition->storyline({t});
    NotificationRecorder recorder;
    for (double time : {2.0, 6.0, 1.0, 7.0}) {
        composition->split(t, time);
        EXPECT_EQ(composition->tracks(), Tracks {t}) << time;
    }
    composition->split(track(4), 3.0);
    EXPECT_EQ(recorder.take(), Names {});

    composition->split(t, 3.0);
    const auto halves = composition->tracks();
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0]->time().range(), TimeRange(2, 3));
    EXPECT_EQ(halves[1]->time().range(), TimeRange(3, 6));
    EXPECT_EQ(storyline->tracks(), halves);
    EXPECT_FALSE(t->composition());
    // Both inner runs' notifications, in order.
    EXPECT_EQ(recorder.take(), (Names {"Tracks", "Storylines", "Composition", "Tracks", "Storylines", "Composition"}));
}

TEST(CompositionEditing, TracksAtIncludeTheStartAndExcludeTheEnd)
{
    auto [a, b] = std::tuple {track(2), track(3)};
    auto composition = Composition::make();
    composition->add(a);
    composition->add(b, nullptr, std::nullopt, 2.0);
    EXPECT_EQ(composition->tracksAt(0), Tracks {a});
    EXPECT_EQ(composition->tracksAt(2), Tracks {b});
    EXPECT_EQ(composition->tracksAt(5), Tracks {});
    EXPECT_EQ(composition->tracksAt(-0.5), Tracks {});
}

TEST(CompositionEditing, OffsetsMoveOnlyFreeTracksAndStorylineStarts)
{
    auto [a, b, free] = std::tuple {track(2), track(3), track(1)};
    auto composition = Composition::make(std::nullopt, std::nullopt, Tracks {a, b, free});
    auto storyline = composition->storyline({a, b});
    NotificationRecorder recorder;
    composition->setOffset(9, b);
    composition->setOffset(4, track(1));
    composition->setOffset(0, free);
    EXPECT_EQ(recorder.take(), Names {});
    composition->setOffset(4, free);
    EXPECT_EQ(recorder.take(), Names {"Composition"});
    composition->setOffset(1, storyline);
    EXPECT_EQ(composition->offset(storyline), 1);
    EXPECT_EQ(composition->offset(b), 3);
    EXPECT_EQ(composition->offset(composition->storyline(Tracks {})), 0);
}

TEST(CompositionEditing, TrackTimeGoesThroughTheComposition)
{
    auto t = track(3.5);
    auto composition = Composition::make();
    composition->add(t, nullptr, std::nullopt, 4.0);
    EXPECT_EQ(t->time().start(), 4);
    EXPECT_EQ(t->time().end(), 7.5);
    EXPECT_EQ(t->time().range(), TimeRange(4, 7.5));
    int timeChanges = 0;
    auto observation = t->reactive().time->signal().observeValues([&](const Track::Time&) { ++timeChanges; });
    t->time().setEnd(10);
    EXPECT_EQ(composition->offset(t), 6.5);
    EXPECT_EQ(timeChanges, 0);
    t->time().setStart(1);
    EXPECT_EQ(t->time().range(), TimeRange(1, 4.5));
}

TEST(CompositionEditing, StorylineTimeMovesItsStart)
{
    auto [a, b] = std::tuple {track(1), track(2)};
    auto composition = Composition::make();
    composition->add(a, nullptr, std::nullopt, 2.0);
    composition->add(b);
    auto storyline = composition->storyline({a, b});
    ASSERT_EQ(storyline->time().range(), TimeRange(2, 5));
    storyline->time().setEnd(9);
    EXPECT_EQ(composition->offset(a), 6);
    storyline->time().setStart(1);
    EXPECT_EQ(composition->offset(a), 1);
    EXPECT_EQ(storyline->time(), storyline->time());
    EXPECT_FALSE(storyline->time() == Storyline::make()->time());

    composition->setMainStoryline(storyline);
    const auto last = storyline->time().range();
    composition.reset();
    EXPECT_FALSE(storyline->isMain());
    EXPECT_TRUE(storyline->tracks().empty());
    EXPECT_TRUE(storyline->isEmpty());
    EXPECT_EQ(storyline->time().range(), last);
    storyline->time().setStart(20);
    EXPECT_EQ(storyline->time().range(), last);
}

TEST(CompositionEditing, DetachedStorylineIgnoresEdits)
{
    auto storyline = Storyline::make();
    auto t = track(1);
    EXPECT_FALSE(storyline->isMain());
    EXPECT_TRUE(storyline->isEmpty());
    EXPECT_EQ(storyline->time().range(), TimeRange(0, 0));
    storyline->add(t);
    EXPECT_FALSE(storyline->contains(t));
    EXPECT_FALSE(t->storyline());
}

TEST(CompositionEditingDeathTest, LockedRunsWithoutABufferStop)
{
    auto composition = Composition::make();
    EXPECT_DEATH(CompositionInternals::addLockedWithoutBuffer(*composition, {track(1)}),
        "Composition add method must be invoked with notification buffer when invoked in a locked state!");
    auto t = track(1);
    composition->add(t);
    EXPECT_DEATH(CompositionInternals::removeLockedWithoutBuffer(*composition, {t}),
        "Composition remove method must be invoked with notification buffer when invoked in a locked state!");
}

}}
