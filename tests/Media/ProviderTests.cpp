#include "Fakes.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Provider/Provider.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace mediatest;
using media::Provider;
using State = media::Provider::State;

class TestProvider final : public media::URLProvider {
public:
    static std::shared_ptr<TestProvider> make(std::function<void(TestProvider&)> onStart = {}, std::function<void(TestProvider&)> onCancel = {})
    {
        auto provider = std::shared_ptr<TestProvider>(new TestProvider());
        provider->initialize();
        std::weak_ptr<TestProvider> weakProvider = provider;
        if (onStart)
            provider->mediator()->start = [weakProvider, onStart] {
                if (auto self = weakProvider.lock()) {
                    ++self->startCalls;
                    onStart(*self);
                }
            };
        if (onCancel)
            provider->mediator()->cancel = [weakProvider, onCancel] {
                if (auto self = weakProvider.lock())
                    onCancel(*self);
            };
        provider->mediator()->cleanup = [weakProvider] {
            if (auto self = weakProvider.lock())
                ++self->cleanupCalls;
        };
        return provider;
    }

    std::string typeName() const override { return "TestProvider"; }
    void report(State state, std::exception_ptr error = nullptr) { mediator()->state(state, std::move(error)); }
    void reportProgress(std::optional<double> progress) { mediator()->progress(progress); }

    int startCalls = 0;
    int cleanupCalls = 0;

private:
    TestProvider() : URLProvider("/tmp/provided.mov", Mediator::make()) { }
};

struct Observed {
    std::vector<State> states;
    std::vector<std::optional<double>> progress;
    bool completed = false;
    std::vector<platform::reactive::DisposablePtr> subscriptions;

    explicit Observed(const std::shared_ptr<Provider>& provider)
    {
        subscriptions.push_back(provider->reactiveState()->signal().observe(platform::reactive::Handlers<State, platform::reactive::NoError> {
            .value = [this](const State& state) { states.push_back(state); },
            .completed = [this] { completed = true; },
        }));
        subscriptions.push_back(provider->reactiveProgress()->signal().observeValues(
            [this](const std::optional<double>& value) { progress.push_back(value); }));
    }
    ~Observed()
    {
        for (auto& subscription : subscriptions)
            if (subscription)
                subscription->dispose();
    }
};

void bringInto(TestProvider& provider, State state)
{
    if (state == State::ready)
        return;
    if (state != State::cancelled && state != State::failed)
        provider.report(State::providing);
    if (state != State::providing)
        provider.report(state);
}

std::string errorText(const std::shared_ptr<Provider>& provider)
{
    return media::describeError(provider->error());
}

TEST(Provider, TransitionTableEveryCell)
{
    const State all[] = {State::ready, State::providing, State::finished, State::cancelled, State::failed};
    auto allowed = [](State requested, State current) -> std::optional<State> {
        switch (requested) {
        case State::providing:
            return current == State::ready ? std::optional(State::providing) : std::nullopt;
        case State::finished:
            return current == State::providing ? std::optional(State::finished) : std::nullopt;
        case State::cancelled:
        case State::failed:
            return requested;
        case State::ready:
            return std::nullopt;
        }
        return std::nullopt;
    };
    for (State current : all)
        for (State requested : all) {
            SCOPED_TRACE(std::string(Provider::rawValue(requested)) + " from " + std::string(Provider::rawValue(current)));
            auto provider = TestProvider::make();
            bringInto(*provider, current);
            LoggerScope scope;
            Observed observed(provider);
            provider->report(requested, std::make_exception_ptr(std::runtime_error("given")));
            if (Provider::isTerminated(current)) {
                EXPECT_EQ(provider->state(), current);
                EXPECT_TRUE(observed.states.empty());
                EXPECT_TRUE(scope.logger->lines().empty());
                continue;
            }
            const auto result = allowed(requested, current);
            const State outcome = result.value_or(State::failed);
            EXPECT_EQ(provider->state(), outcome);
            if (outcome != current) {
                EXPECT_EQ(observed.states, std::vector {outcome});
            }
            EXPECT_EQ(observed.completed, Provider::isTerminated(outcome));
            std::string expectedError = "nil";
            if (!result)
                expectedError = "badState(newState: " + std::string(Provider::rawValue(requested)) + ", oldState: "
                    + std::string(Provider::rawValue(current)) + ")";
            else if (outcome == State::failed)
                expectedError = "given";
            EXPECT_EQ(errorText(provider), expectedError);
            if (outcome == State::failed) {
                EXPECT_EQ(scope.logger->texts("error"), std::vector {"TestProvider failed with error: " + expectedError});
            } else {
                EXPECT_TRUE(scope.logger->texts("error").empty());
            }
        }
}

TEST(Provider, StartAndCancelCheckWhatTheWorkReported)
{
    struct Case {
        std::string name;
        std::function<void(TestProvider&)> onStart;
        State outcome;
        std::string error;
        std::size_t errorLines;
    };
    const Case cases[] = {
        {"reports providing", [](TestProvider& self) { self.report(State::providing); }, State::providing, "nil", 0},
        {"reports nothing", [](TestProvider&) { }, State::failed, "unexpectedState(expectedState: providing, actualState: ready)", 0},
        {"reports providing then finished",
            [](TestProvider& self) {
                self.report(State::providing);
                self.report(State::finished);
            },
            State::failed, "unexpectedState(expectedState: providing, actualState: finished)", 1},
        // Work started on another thread may end before the start returns: its end is
        // no answer to the start.
        {"reports providing, its work finishes on another thread at once",
            [](TestProvider& self) {
                self.report(State::providing);
                std::thread([&self] { self.report(State::finished); }).join();
            },
            State::finished, "nil", 0},
        {"throws inside run", [](TestProvider& self) { self.run([] { throw std::runtime_error("disk full"); }); }, State::failed, "disk full", 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto provider = TestProvider::make(test.onStart);
        LoggerScope scope;
        provider->start();
        EXPECT_EQ(provider->state(), test.outcome);
        EXPECT_EQ(errorText(provider), test.error);
        EXPECT_EQ(scope.logger->texts("error").size(), test.errorLines);
    }

    // The default cancel reports cancelled; the signal completes.
    auto provider = TestProvider::make();
    Observed observed(provider);
    provider->cancel();
    EXPECT_EQ(provider->state(), State::cancelled);
    EXPECT_EQ(observed.states, std::vector {State::cancelled});
    EXPECT_TRUE(observed.completed);

    // A cancel whose work reports nothing fails the provider.
    auto silent = TestProvider::make({}, [](TestProvider&) { });
    silent->start();
    silent->cancel();
    EXPECT_EQ(silent->state(), State::failed);
    EXPECT_EQ(errorText(silent), "unexpectedState(expectedState: cancelled, actualState: providing)");
}

TEST(Provider, StartActsOnlyOnAReadyProviderAndRunGivesValues)
{
    for (State state : {State::providing, State::finished, State::cancelled, State::failed}) {
        auto provider = TestProvider::make([](TestProvider& self) { self.report(State::providing); });
        bringInto(*provider, state);
        provider->start();
        EXPECT_EQ(provider->startCalls, 0);
        EXPECT_EQ(provider->state(), state);
    }
    auto provider = TestProvider::make();
    EXPECT_EQ(provider->run([] { return 42; }), 42);
    EXPECT_EQ(provider->state(), State::ready);
    EXPECT_EQ(provider->run([]() -> int { throw std::runtime_error("broken"); }), std::nullopt);
    EXPECT_EQ(provider->state(), State::failed);
    EXPECT_EQ(errorText(provider), "broken");
}

TEST(Provider, ProgressIsClampedAndRepeatsAreDropped)
{
    auto provider = TestProvider::make();
    Observed observed(provider);
    for (std::optional<double> value : {std::optional(0.5), std::optional(0.5), std::optional(0.7), std::optional(1.5), std::optional(-2.0),
             std::optional<double>()})
        provider->reportProgress(value);
    EXPECT_EQ(observed.progress, (std::vector<std::optional<double>> {0.5, 0.7, 1.0, 0.0, std::nullopt}));
    EXPECT_EQ(provider->progress(), std::nullopt);
    // Also after the end.
    provider->cancel();
    provider->reportProgress(0.25);
    EXPECT_EQ(provider->progress(), 0.25);
}

TEST(Provider, CleanupRunsInEveryState)
{
    for (State state : {State::ready, State::providing, State::finished, State::cancelled, State::failed}) {
        auto provider = TestProvider::make();
        bringInto(*provider, state);
        provider->cleanup();
        provider->cleanup();
        EXPECT_EQ(provider->cleanupCalls, 2);
        EXPECT_EQ(provider->state(), state);
    }
    EXPECT_EQ(TestProvider::make()->url(), "/tmp/provided.mov");
}

TEST(Provider, AnObserverMayCancelFromItsStateCallback)
{
    auto provider = TestProvider::make([](TestProvider& self) { self.report(State::providing); });
    std::weak_ptr<TestProvider> weakProvider = provider;
    Observed observed(provider);
    auto subscription = provider->reactiveState()->signal().observeValues([&](const State& state) {
        if (state == State::providing)
            if (auto self = weakProvider.lock())
                self->cancel();
    });
    provider->start();
    EXPECT_EQ(provider->state(), State::cancelled);
    EXPECT_EQ(observed.states, (std::vector {State::providing, State::cancelled}));
    EXPECT_TRUE(observed.completed);
    subscription->dispose();
}

TEST(Provider, ReportsAfterReleaseAreDropped)
{
    auto provider = TestProvider::make();
    auto mediator = provider->mediator();
    provider.reset();
    mediator->state(State::providing, nullptr);
    mediator->progress(0.5);
    mediator->start();
    mediator->cancel();
}

}}
