#include "Internal/Progression.Composite.hpp"
#include "Internal/Progression.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace internal;
using State = Progression::State;
using platform::reactive::Handlers;
using platform::reactive::NoError;

// A progression driven through its mediator, as the party doing the work would.
struct Driven {
    std::shared_ptr<Progression::Mediator> mediator = Progression::Mediator::make();
    std::shared_ptr<Progression> progression = Progression::make(mediator);

    void report(double progress) const { mediator->progress(progress); }
    void finish() const { mediator->finish(); }
    void cancel() const { mediator->cancel(); }
};

// Every event of both signals, in the order they arrive.
struct Recorder {
    std::vector<std::string> events;
    std::vector<platform::reactive::DisposablePtr> observations;

    explicit Recorder(const Progression& progression)
    {
        observations.push_back(progression.stateSignal().observe(Handlers<State, NoError> {
            .value = [this](const State& state) { events.push_back("state " + std::string(Progression::name(state))); },
            .completed = [this] { events.push_back("state completed"); },
        }));
        observations.push_back(progression.progressSignal().observe(Handlers<double, NoError> {
            .value = [this](const double& progress) { events.push_back("progress " + std::to_string(progress)); },
            .completed = [this] { events.push_back("progress completed"); },
        }));
    }
};

TEST(Progression, ClampsProgressAndSendsOnlyChanges)
{
    Driven driven;
    Recorder recorder(*driven.progression);
    struct Case {
        double reported;
        double stored;
    };
    const Case cases[] = { { 0.25, 0.25 }, { 1.5, 1 }, { -0.2, 0 }, { NAN, 1 }, { 0.5, 0.5 } };
    for (auto& test : cases) {
        driven.report(test.reported);
        EXPECT_EQ(driven.progression->progress(), test.stored) << test.reported;
    }
    driven.report(0.5);
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "progress 0.250000", "progress 1.000000", "progress 0.000000", "progress 1.000000",
                                   "progress 0.500000" }));
    // Progress 1 does not finish.
    EXPECT_EQ(driven.progression->state(), State::active);
}

TEST(Progression, FinishingCompletesTheStateSignalThenTheProgressSignal)
{
    Driven driven;
    Recorder recorder(*driven.progression);
    driven.report(0.3);
    driven.finish();
    driven.report(0.9);
    driven.progression->cancel();
    driven.cancel();
    EXPECT_EQ(driven.progression->state(), State::finished);
    EXPECT_EQ(driven.progression->progress(), 0.3);
    EXPECT_EQ(recorder.events,
        (std::vector<std::string> { "progress 0.300000", "state finished", "state completed", "progress completed" }));
}

TEST(Progression, CancelGoesThroughTheMediatorOnce)
{
    Driven driven;
    Recorder recorder(*driven.progression);
    driven.progression->cancel();
    driven.progression->cancel();
    EXPECT_EQ(driven.progression->state(), State::cancelled);
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "state cancelled", "state completed", "progress completed" }));

    // Without a handler, cancelling asks nobody and changes nothing.
    Driven silent;
    silent.mediator->cancel = nullptr;
    silent.progression->cancel();
    EXPECT_EQ(silent.progression->state(), State::active);
}

TEST(Progression, TheMediatorDoesNotKeepTheProgressionAlive)
{
    auto mediator = Progression::Mediator::make();
    std::weak_ptr<Progression> weak = Progression::make(mediator);
    EXPECT_TRUE(weak.expired());
    mediator->progress(0.5);
    mediator->finish();
}

TEST(Progression, TheProducerGivesTheCurrentValueThenChanges)
{
    Driven driven;
    driven.report(0.4);
    std::vector<double> seen;
    auto observation = driven.progression->reactiveProgress()->producer().startWithValues([&](const double& value) { seen.push_back(value); });
    driven.report(0.6);
    EXPECT_EQ(seen, (std::vector<double> { 0.4, 0.6 }));
    EXPECT_EQ(driven.progression->reactiveState()->value(), State::active);

    // An ended progression's signals have completed: its producer ends at once, empty.
    driven.finish();
    std::vector<State> states;
    auto late = driven.progression->reactiveState()->producer().startWithValues([&](const State& state) { states.push_back(state); });
    EXPECT_TRUE(states.empty());

    auto composite = CompositeProgression::make();
    std::vector<std::size_t> sizes;
    auto children = composite->reactiveSubprogressions()->producer().startWithValues([&](const auto& list) { sizes.push_back(list.size()); });
    composite->add(Driven().progression);
    EXPECT_EQ(sizes, (std::vector<std::size_t> { 0, 1 }));
}

TEST(CompositeProgression, WithoutChildrenStaysActiveAtZero)
{
    auto composite = CompositeProgression::make();
    EXPECT_EQ(composite->state(), State::active);
    EXPECT_EQ(composite->progress(), 0);
}

TEST(CompositeProgression, ProgressIsTheWeightedMeanWithEndedChildrenComplete)
{
    Driven heavy;
    Driven light;
    auto composite = CompositeProgression::make();
    composite->add(heavy.progression, 25);
    composite->add(light.progression, 1);
    heavy.report(0.5);
    EXPECT_DOUBLE_EQ(composite->progress(), (25 * 0.5 + 1 * 0) / 26);

    light.report(0.2);
    light.cancel(); // counts as complete, whatever its progress was
    EXPECT_DOUBLE_EQ(composite->progress(), (25 * 0.5 + 1 * 1.0) / 26);
    EXPECT_EQ(composite->state(), State::active);

    composite->setWeight(0, heavy.progression);
    EXPECT_DOUBLE_EQ(composite->progress(), 1.0);
}

TEST(CompositeProgression, EndsFinishedUnlessEveryChildWasCancelled)
{
    {
        Driven a, b;
        auto composite = CompositeProgression::make({ a.progression, b.progression });
        a.finish();
        EXPECT_EQ(composite->state(), State::active);
        b.cancel();
        EXPECT_EQ(composite->state(), State::finished);
    }
    {
        Driven a, b;
        auto composite = CompositeProgression::make({ a.progression, b.progression });
        a.cancel();
        b.cancel();
        EXPECT_EQ(composite->state(), State::cancelled);
    }
}

TEST(CompositeProgression, AddingAnEndedChildOrRemovingTheLastActiveOneLeavesTheStateAlone)
{
    Driven ended, active;
    ended.finish();
    auto composite = CompositeProgression::make();
    composite->add(ended.progression);
    EXPECT_EQ(composite->progress(), 1);
    EXPECT_EQ(composite->state(), State::active);

    composite->add(active.progression);
    EXPECT_EQ(composite->progress(), 0.5);
    composite->remove(active.progression);
    EXPECT_EQ(composite->progress(), 1);
    EXPECT_EQ(composite->state(), State::active);
    // The removed child no longer reports.
    active.finish();
    EXPECT_EQ(composite->state(), State::active);
}

TEST(CompositeProgression, AddingAChildTwiceKeepsItsFirstWeightAndSendsOnce)
{
    Driven a, b;
    auto composite = CompositeProgression::make();
    std::vector<std::size_t> counts;
    auto observation = composite->subprogressionsSignal().observeValues([&](const std::vector<std::shared_ptr<Progression>>& children) {
        counts.push_back(children.size());
    });
    composite->add(a.progression, 3);
    composite->add(a.progression, 1);
    composite->add(b.progression, 1);
    a.report(1.0);
    EXPECT_DOUBLE_EQ(composite->progress(), 0.75);
    EXPECT_EQ(counts, (std::vector<std::size_t> { 1, 2 }));
    EXPECT_TRUE(composite->contains(a.progression));
    EXPECT_EQ(composite->subprogressions(), (std::vector<std::shared_ptr<Progression>> { a.progression, b.progression }));
    composite->remove(Driven().progression);
    EXPECT_EQ(counts.size(), 2u);
}

TEST(CompositeProgression, AChildOfWeightZeroCountsForTheStateOnly)
{
    Driven zero, other;
    auto composite = CompositeProgression::make();
    composite->add(zero.progression, 0);
    zero.report(0.9);
    EXPECT_EQ(composite->progress(), 0);
    composite->add(other.progression, 1);
    other.finish();
    EXPECT_EQ(composite->progress(), 1);
    EXPECT_EQ(composite->state(), State::active);
    zero.finish();
    EXPECT_EQ(composite->state(), State::finished);
}

TEST(CompositeProgression, CancellingCancelsEveryChildAndEndsCancelledEvenWhenChildrenFinish)
{
    Driven a, b;
    auto composite = CompositeProgression::make({ a.progression, b.progression });
    composite->cancel();
    EXPECT_EQ(a.progression->state(), State::cancelled);
    EXPECT_EQ(b.progression->state(), State::cancelled);
    EXPECT_EQ(composite->state(), State::cancelled);

    // Children that finish when asked to cancel.
    Driven c, d;
    for (auto* driven : { &c, &d }) {
        // Weakly: a handler holding its own mediator would keep both alive forever.
        driven->mediator->cancel = [mediator = std::weak_ptr(driven->mediator)] {
            if (auto strong = mediator.lock())
                strong->finish();
        };
    }
    auto finishing = CompositeProgression::make({ c.progression, d.progression });
    finishing->cancel();
    EXPECT_EQ(c.progression->state(), State::finished);
    EXPECT_EQ(finishing->state(), State::cancelled);

    // A nested composite cancels through its own children.
    Driven e;
    auto inner = CompositeProgression::make({ e.progression });
    auto outer = CompositeProgression::make({ inner });
    outer->cancel();
    EXPECT_EQ(e.progression->state(), State::cancelled);
    EXPECT_EQ(inner->state(), State::cancelled);
    EXPECT_EQ(outer->state(), State::cancelled);
}

TEST(CompositeProgression, ATerminatedCompositeIgnoresAddAndRemove)
{
    Driven a, late;
    auto composite = CompositeProgression::make({ a.progression });
    a.finish();
    ASSERT_EQ(composite->state(), State::finished);
    int sent = 0;
    auto observation = composite->subprogressionsSignal().observeValues([&](const auto&) { ++sent; });
    composite->add(late.progression);
    composite->remove(a.progression);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(composite->subprogressions().size(), 1u);
}

TEST(CompositeProgressionDeathTest, ANegativeOrNaNWeightStopsTheProgram)
{
    auto composite = CompositeProgression::make();
    Driven child;
    EXPECT_DEATH(composite->add(child.progression, -1), "Weight must be >= 0\\.");
    EXPECT_DEATH(composite->add(child.progression, NAN), "Weight must be >= 0\\.");
    composite->add(child.progression);
    EXPECT_DEATH(composite->setWeight(-1, child.progression), "Weight must be >= 0\\.");
}

}}
