#include "CaptorFakes.hpp"
#include "Fakes.hpp"

#include "Media/Captor/Captor.hpp"
#include "Media/ErrorText.hpp"
#include "Media/Provider/Provider.hpp"
#include "Media/Reader/Reader.hpp"
#include "Media/StateMachine.hpp"
#include "Media/Writer/Writer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace mediatest;

// A machine of its own for the helper's table, so the rows reach every rule
// without a subclass's table in between.
enum class Lamp { off, on, broken };

std::string_view lampName(Lamp lamp)
{
    switch (lamp) {
    case Lamp::off:
        return "off";
    case Lamp::on:
        return "on";
    case Lamp::broken:
        return "broken";
    }
    return "unknown";
}

bool lampEnds(Lamp lamp) { return lamp == Lamp::broken; }

using LampError = media::StateError<Lamp, &lampName, "Test.Lamp.Error">;
using LampMachine = media::StateMachine<LampError>;

struct LampRecord {
    explicit LampRecord(LampMachine::Rules rules) : machine(state, &error, rules) { }

    // Applies a report as an owner does once its table has let it through.
    void report(Lamp next, std::exception_ptr reported = nullptr)
    {
        lock->locked([&] {
            state.unwrapped() = machine.settle(next, reported);
            error.unwrapped() = reported;
        });
    }
    void reportFromAnotherThread(Lamp next, std::exception_ptr reported)
    {
        std::thread other([&] { report(next, reported); });
        other.join();
    }

    std::shared_ptr<sturdel::Lock> lock = sturdel::Lock::make();
    sturdel::Atomic<Lamp> state { Lamp::off, lock };
    sturdel::Atomic<std::exception_ptr> error { nullptr, lock };
    LampMachine machine;
};

struct Report {
    Lamp state;
    bool fromAnotherThread = false;
};

TEST(StateMachine, ValidateKeepsTheExpectedAnswerAndRefusesTheOthers)
{
    const auto runs = LampMachine::Rules { .failure = Lamp::broken, .ends = nullptr, .perThread = false, .heldThroughWork = false };
    const auto ends = LampMachine::Rules { .failure = Lamp::broken, .ends = &lampEnds, .perThread = false, .heldThroughWork = false };
    const auto held = LampMachine::Rules { .failure = Lamp::broken, .ends = &lampEnds, .perThread = true, .heldThroughWork = true };
    const auto anyThread = LampMachine::Rules { .failure = Lamp::broken, .ends = &lampEnds, .perThread = false, .heldThroughWork = true };
    const std::string none;
    const std::string given = "given";
    struct Row {
        std::string name;
        LampMachine::Rules rules;
        Lamp expected;
        std::vector<Report> reports;
        Lamp outcome;
        std::string refusal; // the error validate gives back, "" for none
        std::string error;   // the error cell afterwards, "given" for the reported one
    };
    const Row rows[] = {
        { "the expected answer", ends, Lamp::on, { { Lamp::on } }, Lamp::on, none, none },
        { "no answer", ends, Lamp::on, {}, Lamp::broken, "unexpectedState(expectedState: on, actualState: off)",
            "unexpectedState(expectedState: on, actualState: off)" },
        { "another answer", ends, Lamp::on, { { Lamp::off } }, Lamp::broken, none, "unexpectedState(expectedState: on, actualState: off)" },
        { "the failure itself", ends, Lamp::on, { { Lamp::broken } }, Lamp::broken, none, given },
        { "a later report is not checked", ends, Lamp::on, { { Lamp::on }, { Lamp::off } }, Lamp::off, none, none },
        { "a held expectation checks a later report", held, Lamp::on, { { Lamp::on }, { Lamp::off } }, Lamp::broken, none,
            "unexpectedState(expectedState: on, actualState: off)" },
        { "nothing ends: the failure is refused too", runs, Lamp::on, { { Lamp::broken } }, Lamp::broken,
            "unexpectedState(expectedState: on, actualState: broken)", "unexpectedState(expectedState: on, actualState: broken)" },
        { "nothing ends: no answer", runs, Lamp::on, {}, Lamp::broken, "unexpectedState(expectedState: on, actualState: off)",
            "unexpectedState(expectedState: on, actualState: off)" },
        { "another thread's report answers unchecked", held, Lamp::on, { { Lamp::off, true } }, Lamp::broken,
            "unexpectedState(expectedState: on, actualState: off)", "unexpectedState(expectedState: on, actualState: off)" },
        { "another thread's report is checked", anyThread, Lamp::on, { { Lamp::off, true } }, Lamp::broken, none,
            "unexpectedState(expectedState: on, actualState: off)" },
        { "an end another thread reports meanwhile stands", held, Lamp::on, { { Lamp::off, true }, { Lamp::broken, true } }, Lamp::broken, none,
            given },
    };
    const auto reportedError = std::make_exception_ptr(std::runtime_error("given"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LampRecord record(row.rules);
        auto refusal = record.machine.validate(row.expected, [&] {
            for (const auto& report : row.reports) {
                auto error = report.state == Lamp::broken ? reportedError : nullptr;
                if (report.fromAnotherThread)
                    record.reportFromAnotherThread(report.state, error);
                else
                    record.report(report.state, error);
            }
        });
        EXPECT_EQ(record.state.get(), row.outcome);
        EXPECT_EQ(refusal ? media::describeError(refusal) : none, row.refusal);
        const auto error = record.error.get();
        if (row.error == given) {
            EXPECT_EQ(error, reportedError);
        } else {
            EXPECT_EQ(error ? media::describeError(error) : none, row.error);
        }
        if (refusal) {
            EXPECT_EQ(refusal, error) << "a refusal is stored as the machine's error";
        }
    }
}

// Lamp's table: it lights from off and from broken, goes off only when lit, and may
// break from anything but broken.
constexpr LampMachine::Transition lampTransitions[] = {
    { Lamp::on, { Lamp::off, Lamp::broken } },
    { Lamp::off, { Lamp::on } },
    { Lamp::broken, { Lamp::off, Lamp::on } },
};

TEST(StateMachine, AReportFollowsTheOwnersTable)
{
    const auto runs = LampMachine::Rules { .failure = Lamp::broken, .ends = nullptr, .perThread = false, .heldThroughWork = false };
    const auto ends = LampMachine::Rules { .failure = Lamp::broken, .ends = &lampEnds, .perThread = false, .heldThroughWork = false };
    const std::string none;
    const std::string given = "given";
    struct Row {
        std::string name;
        LampMachine::Rules rules;
        std::vector<Lamp> before; // reports that bring the lamp to where the row starts
        Lamp reported;
        bool dropped;
        Lamp outcome;
        std::string error; // the error of the change and of the cell, "given" for the reported one
    };
    const Row rows[] = {
        { "an allowed report", ends, {}, Lamp::on, false, Lamp::on, none },
        { "another allowed report", ends, { Lamp::on }, Lamp::off, false, Lamp::off, none },
        { "a refused report", ends, {}, Lamp::off, false, Lamp::broken, "badState(newState: off, oldState: off)" },
        { "the same state again is refused", ends, { Lamp::on }, Lamp::on, false, Lamp::broken, "badState(newState: on, oldState: on)" },
        { "the failure carries the reported error", ends, { Lamp::on }, Lamp::broken, false, Lamp::broken, given },
        { "a report after the end is dropped", ends, { Lamp::broken }, Lamp::on, true, Lamp::broken, given },
        { "without an end the failure can be left", runs, { Lamp::broken }, Lamp::on, false, Lamp::on, none },
        { "without an end a second failure is refused", runs, { Lamp::broken }, Lamp::broken, false, Lamp::broken,
            "badState(newState: broken, oldState: broken)" },
    };
    const auto reportedError = std::make_exception_ptr(std::runtime_error("given"));
    auto describe = [&](const std::exception_ptr& error) {
        if (!error)
            return none;
        return error == reportedError ? given : media::describeError(error);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LampRecord record(row.rules);
        for (Lamp state : row.before)
            record.machine.report(lampTransitions, state, state == Lamp::broken ? reportedError : nullptr, [](const std::exception_ptr&) { });
        const Lamp old = record.state.get();
        std::vector<std::string> failing;
        auto change = record.machine.report(lampTransitions, row.reported, row.reported == Lamp::broken ? reportedError : nullptr,
            [&](const std::exception_ptr& error) { failing.push_back(describe(error)); });

        EXPECT_EQ(record.state.get(), row.outcome);
        EXPECT_EQ(describe(record.error.get()), row.error);
        ASSERT_EQ(!change, row.dropped);
        if (row.dropped) {
            EXPECT_TRUE(failing.empty());
            continue;
        }
        EXPECT_EQ(change->old, old);
        EXPECT_EQ(change->next, row.outcome);
        EXPECT_EQ(describe(change->error), row.error);
        // The owner hears of a failure while it still holds the lock, once.
        EXPECT_EQ(failing, row.outcome == Lamp::broken ? std::vector { row.error } : std::vector<std::string> {});
    }
}

TEST(StateMachine, OnlyARunningOperationChecksReports)
{
    LampRecord record({ .failure = Lamp::broken, .ends = &lampEnds, .perThread = false, .heldThroughWork = false });
    record.report(Lamp::on);
    record.report(Lamp::off);
    EXPECT_EQ(record.state.get(), Lamp::off);
    EXPECT_EQ(record.error.get(), nullptr);

    // A throwing operation lets its expectation go as well.
    EXPECT_THROW(record.machine.validate(Lamp::on, [] { throw std::runtime_error("thrown"); }), std::runtime_error);
    record.report(Lamp::off);
    EXPECT_EQ(record.state.get(), Lamp::off);
    EXPECT_EQ(record.error.get(), nullptr);
}

TEST(StateMachine, TheErrorKeepsItsDomainCodeAndText)
{
    struct Row {
        const sturdel::Error& error;
        std::string domain;
        std::int64_t code;
        std::string description;
    };
    using media::Captor;
    using media::Provider;
    using media::Reader;
    using media::Writer;
    const auto captor = Captor::Error::badState(Captor::State::idle, Captor::State::interrupted);
    const auto provider = Provider::Error::unexpectedState(Provider::State::cancelled, Provider::State::providing);
    const auto reader = Reader::Error::badState(Reader::State::finished, Reader::State::ready);
    const auto writer = Writer::Error::unexpectedState(Writer::State::writing, Writer::State::ready);
    const Row rows[] = {
        { captor, "Media.Captor.Error", 0, "badState(newState: idle, oldState: interrupted)" },
        { provider, "Media.Provider.Error", 1, "unexpectedState(expectedState: cancelled, actualState: providing)" },
        { reader, "Media.Reader.Error", 0, "badState(newState: finished, oldState: ready)" },
        { writer, "Media.Writer.Error", 1, "unexpectedState(expectedState: writing, actualState: ready)" },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.domain(), row.domain);
        EXPECT_EQ(row.error.code(), row.code);
        EXPECT_EQ(row.error.description(), row.description);
    }
    EXPECT_EQ(captor, Captor::Error::badState(Captor::State::idle, Captor::State::interrupted));
    EXPECT_FALSE(captor == Captor::Error::unexpectedState(Captor::State::idle, Captor::State::interrupted));
}

class PlainProvider final : public media::Provider {
public:
    static std::shared_ptr<PlainProvider> make()
    {
        auto provider = std::shared_ptr<PlainProvider>(new PlainProvider());
        provider->initialize();
        return provider;
    }
    std::string typeName() const override { return "PlainProvider"; }

private:
    PlainProvider() : Provider(Mediator::make()) { }
};

// Each user of the machine: how to make one whose subclass answers at once, the state
// its start reaches and the one its stop or cancel reaches.
struct CaptorUser {
    using Owner = media::Captor;
    static std::shared_ptr<Owner> make() { return TestCaptor::make(); }
    static constexpr auto started = Owner::State::capturing;
    static constexpr auto halted = Owner::State::idle;
    static constexpr auto failure = Owner::State::interrupted;
    static void halt(Owner& owner) { owner.stop(); }
};

struct ProviderUser {
    using Owner = media::Provider;
    static std::shared_ptr<Owner> make() { return PlainProvider::make(); }
    static constexpr auto started = Owner::State::providing;
    static constexpr auto halted = Owner::State::cancelled;
    static constexpr auto failure = Owner::State::failed;
    static void halt(Owner& owner) { owner.cancel(); }
};

struct WriterUser {
    using Owner = media::Writer;
    static std::shared_ptr<Owner> make() { return FakeWriter::make(); }
    static constexpr auto started = Owner::State::writing;
    static constexpr auto halted = Owner::State::cancelled;
    static constexpr auto failure = Owner::State::failed;
    static void halt(Owner& owner) { owner.cancel(); }
};

struct ReaderUser {
    using Owner = media::Reader;
    static std::shared_ptr<Owner> make() { return FakeReader::make(); }
    static constexpr auto started = Owner::State::reading;
    static constexpr auto halted = Owner::State::cancelled;
    static constexpr auto failure = Owner::State::failed;
    static void halt(Owner& owner) { owner.cancel(); }
};

template<typename User>
class StateMachineUser : public testing::Test { };

struct UserName {
    template<typename User>
    static std::string GetName(int)
    {
        if constexpr (std::is_same_v<User, CaptorUser>)
            return "Captor";
        else if constexpr (std::is_same_v<User, ProviderUser>)
            return "Provider";
        else if constexpr (std::is_same_v<User, WriterUser>)
            return "Writer";
        else
            return "Reader";
    }
};

using Users = testing::Types<CaptorUser, ProviderUser, WriterUser, ReaderUser>;
TYPED_TEST_SUITE(StateMachineUser, Users, UserName);

// The start's answer was right even though the observer moved on before the start
// returned: no refusal, and the observer's own change stands.
TYPED_TEST(StateMachineUser, AnObserverThatStopsFromTheStartNotificationLeavesItStopped)
{
    using User = TypeParam;
    using State = typename User::Owner::State;
    auto owner = User::make();
    std::weak_ptr<typename User::Owner> weakOwner = owner;
    std::vector<State> seen;
    auto stopping = owner->reactiveState()->signal().observeValues([&](const State& state) {
        seen.push_back(state);
        if (state == User::started)
            if (auto self = weakOwner.lock())
                User::halt(*self);
    });
    std::vector<State> later;
    auto watching = owner->reactiveState()->signal().observeValues([&](const State& state) { later.push_back(state); });

    owner->start();

    EXPECT_EQ(owner->state(), User::halted);
    EXPECT_EQ(seen, (std::vector { User::started, User::halted }));
    // An observer subscribed after the one that stops hears both changes in order.
    EXPECT_EQ(later, (std::vector { User::started, User::halted }));
    stopping->dispose();
    watching->dispose();
}

// A report the owner's table refuses (its started state a second time) ends in the
// failure with a badState error naming both states.
TYPED_TEST(StateMachineUser, AReportTheTableRefusesFailsWithBadState)
{
    using User = TypeParam;
    using Owner = typename User::Owner;
    auto owner = User::make();
    std::vector<std::exception_ptr> errors;
    platform::reactive::DisposablePtr watching;
    if constexpr (requires { owner->reactiveError(); })
        watching = owner->reactiveError().observeValues([&](const std::exception_ptr& error) { errors.push_back(error); });
    owner->start();
    ASSERT_EQ(owner->state(), User::started);

    owner->mediator()->state(User::started, nullptr);

    EXPECT_EQ(owner->state(), User::failure);
    std::exception_ptr error;
    if constexpr (requires { owner->error(); })
        error = owner->error();
    else if (!errors.empty())
        error = errors.back();
    const std::string name(Owner::Error::badState(User::started, User::started).description());
    EXPECT_EQ(error ? media::describeError(error) : std::string(), name);
    if (watching)
        watching->dispose();
}

}}
