#include "CaptorFakes.hpp"
#include "Fakes.hpp"

#include "Media/Captor/Captor.hpp"
#include "Media/ErrorText.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace { namespace TAVRO_TEST_FILE {

using namespace mediatest;
using media::Captor;
using State = media::Captor::State;
using mediatest::TestCaptor;

struct Observed {
    std::vector<State> states;
    std::vector<std::string> errors;
    std::vector<media::SampleBufferPtr> samples;
    std::vector<platform::reactive::DisposablePtr> subscriptions;

    explicit Observed(const std::shared_ptr<Captor>& captor)
    {
        subscriptions.push_back(captor->reactiveState()->signal().observeValues([this](const State& state) { states.push_back(state); }));
        subscriptions.push_back(captor->reactiveError().observeValues(
            [this](const std::exception_ptr& error) { errors.push_back(media::describeError(error)); }));
        subscriptions.push_back(captor->reactiveDidCapture().observeValues([this](const media::SampleBufferPtr& sample) { samples.push_back(sample); }));
    }
    ~Observed()
    {
        for (auto& subscription : subscriptions)
            if (subscription)
                subscription->dispose();
    }
};

// Brings a fresh captor into `state` through legal reports.
void bringInto(TestCaptor& captor, State state)
{
    if (state == State::idle)
        return;
    captor.report(State::capturing);
    if (state == State::interrupted)
        captor.report(State::interrupted, std::make_exception_ptr(std::runtime_error("setup")));
}

TEST(Captor, TransitionTableEveryCell)
{
    struct Row {
        State current;
        State reported;
        State outcome;
        std::string error; // "" none, "given" the reported error
    };
    const Row rows[] = {
        {State::idle, State::idle, State::interrupted, "badState(newState: idle, oldState: idle)"},
        {State::idle, State::capturing, State::capturing, ""},
        {State::idle, State::interrupted, State::interrupted, "given"},
        {State::capturing, State::idle, State::idle, ""},
        {State::capturing, State::capturing, State::interrupted, "badState(newState: capturing, oldState: capturing)"},
        {State::capturing, State::interrupted, State::interrupted, "given"},
        {State::interrupted, State::idle, State::interrupted, "badState(newState: idle, oldState: interrupted)"},
        {State::interrupted, State::capturing, State::capturing, ""},
        {State::interrupted, State::interrupted, State::interrupted, "badState(newState: interrupted, oldState: interrupted)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(Captor::name(row.current)) + " <- " + std::string(Captor::name(row.reported)));
        auto captor = TestCaptor::make();
        bringInto(*captor, row.current);
        LoggerScope scope;
        Observed observed(captor);
        captor->report(row.reported, std::make_exception_ptr(std::runtime_error("given")));
        EXPECT_EQ(captor->state(), row.outcome);
        if (row.outcome != row.current) {
            EXPECT_EQ(observed.states, std::vector {row.outcome});
        } else {
            EXPECT_TRUE(observed.states.empty());
        }
        if (row.error.empty()) {
            EXPECT_TRUE(observed.errors.empty());
            EXPECT_TRUE(scope.logger->texts("error").empty());
        } else {
            EXPECT_EQ(observed.errors, std::vector {row.error});
            const std::string line = "TestCaptor was interrupted with error: " + row.error;
            EXPECT_EQ(scope.logger->texts("error"), (std::vector {line, line}));
        }
    }
}

TEST(Captor, StartAndStopWithTheDefaultMediator)
{
    auto captor = TestCaptor::make();
    LoggerScope scope;
    Observed observed(captor);
    captor->stop();
    EXPECT_EQ(captor->state(), State::idle);
    captor->start();
    captor->start();
    EXPECT_EQ(captor->state(), State::capturing);
    captor->stop();
    EXPECT_EQ(captor->state(), State::idle);
    EXPECT_EQ(observed.states, (std::vector {State::capturing, State::idle}));
    EXPECT_TRUE(observed.errors.empty());
    EXPECT_EQ(scope.logger->texts("info"), (std::vector<std::string> {
        "TestCaptor stopping capturing, current state: idle",
        "TestCaptor starting capturing, current state: idle",
        "TestCaptor starting capturing, current state: capturing",
        "TestCaptor stopping capturing, current state: capturing",
    }));
}

TEST(Captor, AStartThatReportsNothingInterruptsWithoutALogLine)
{
    auto captor = TestCaptor::make([](TestCaptor&) { });
    LoggerScope scope;
    Observed observed(captor);
    captor->start();
    EXPECT_EQ(captor->state(), State::interrupted);
    EXPECT_EQ(observed.states, std::vector {State::interrupted});
    EXPECT_EQ(observed.errors, std::vector<std::string> {"unexpectedState(expectedState: capturing, actualState: idle)"});
    EXPECT_TRUE(scope.logger->texts("error").empty());
}

TEST(Captor, AStartThatThrowsIsLoggedTwiceThenFailsItsCheck)
{
    auto captor = TestCaptor::make([](TestCaptor&) { throw std::runtime_error("no display"); });
    LoggerScope scope;
    Observed observed(captor);
    captor->start();
    EXPECT_EQ(captor->state(), State::interrupted);
    const std::string line = "TestCaptor was interrupted with error: no display";
    EXPECT_EQ(scope.logger->texts("error"), (std::vector {line, line}));
    EXPECT_EQ(observed.errors, (std::vector<std::string> {"no display", "unexpectedState(expectedState: capturing, actualState: interrupted)"}));
    EXPECT_EQ(observed.states, (std::vector {State::interrupted, State::interrupted}));
}

TEST(Captor, OnlyTheFirstStateReportedDuringAStartCounts)
{
    auto captor = TestCaptor::make([](TestCaptor& self) {
        self.report(State::capturing);
        self.report(State::interrupted);
    });
    LoggerScope scope;
    Observed observed(captor);
    captor->start();
    EXPECT_EQ(captor->state(), State::interrupted);
    EXPECT_EQ(observed.states, (std::vector {State::capturing, State::interrupted}));
    EXPECT_TRUE(observed.errors.empty());
    EXPECT_EQ(scope.logger->texts("error"), std::vector<std::string> {"TestCaptor was interrupted with error: nil"});
}

TEST(Captor, AStopIsNotAskedOfAnInterruptedCaptor)
{
    auto captor = TestCaptor::make({}, [](TestCaptor& self) { self.report(State::idle); });
    bringInto(*captor, State::interrupted);
    captor->stop();
    EXPECT_EQ(captor->stopCalls, 0);
    EXPECT_EQ(captor->state(), State::interrupted);
}

TEST(Captor, SamplesAreSeenOnlyWhileCapturing)
{
    auto captor = TestCaptor::make();
    Observed observed(captor);
    auto first = makeSample(0.0), second = makeSample(0.1), third = makeSample(0.2), fourth = makeSample(0.3);
    captor->deliver(first);
    captor->start();
    captor->deliver(second);
    captor->report(State::interrupted);
    captor->deliver(third);
    captor->report(State::capturing);
    captor->deliver(fourth);
    EXPECT_EQ(observed.samples, (std::vector {second, fourth}));
}

TEST(Captor, AnObserverMayStopTheCaptorFromItsStateCallback)
{
    auto captor = TestCaptor::make();
    std::weak_ptr<TestCaptor> weakCaptor = captor;
    std::vector<State> states;
    auto subscription = captor->reactiveState()->signal().observeValues([&](const State& state) {
        states.push_back(state);
        if (state == State::capturing)
            if (auto self = weakCaptor.lock())
                self->stop();
    });
    captor->start();
    EXPECT_EQ(captor->state(), State::idle);
    EXPECT_EQ(states, (std::vector {State::capturing, State::idle}));
    subscription->dispose();
}

TEST(Captor, TheMediatorNeverKeepsTheCaptorAlive)
{
    auto captor = TestCaptor::make();
    auto mediator = captor->mediator();
    std::weak_ptr<TestCaptor> weakCaptor = captor;
    captor.reset();
    EXPECT_TRUE(weakCaptor.expired());
    mediator->state(State::capturing, nullptr);
    mediator->receive(makeSample(0));
    mediator->start();
}

}}
