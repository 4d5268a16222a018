#pragma once

#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace media {

// A fixed text that can be a template argument: the domain of a state error.
template<std::size_t Size>
struct StateErrorDomain {
    constexpr StateErrorDomain(const char (&text)[Size]) { std::copy_n(text, Size, value); }
    char value[Size];
};

// The two ways a state machine of the media objects refuses a state. `Name` spells a
// state in the description; `Domain` is the error's domain, which stored files and
// logs carry, so each owner keeps its own.
template<typename StateType, std::string_view (*Name)(StateType), StateErrorDomain Domain>
class StateError final : public sturdel::Error {
public:
    using State = StateType;
    enum class Kind { badState, unexpectedState };

    // A reported state that may not follow the current one.
    static StateError badState(State newState, State oldState) { return StateError(Kind::badState, newState, oldState); }
    // A running start, stop or cancel expected one state and met another.
    static StateError unexpectedState(State expectedState, State actualState) { return StateError(Kind::unexpectedState, expectedState, actualState); }

    Kind kind() const { return m_kind; }
    State newState() const { return m_first; }
    State oldState() const { return m_second; }
    State expectedState() const { return m_first; }
    State actualState() const { return m_second; }

    std::string description() const override
    {
        if (m_kind == Kind::badState)
            return "badState(newState: " + std::string(Name(m_first)) + ", oldState: " + std::string(Name(m_second)) + ")";
        return "unexpectedState(expectedState: " + std::string(Name(m_first)) + ", actualState: " + std::string(Name(m_second)) + ")";
    }
    std::string domain() const override { return Domain.value; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }
    friend bool operator==(const StateError& a, const StateError& b) { return a.m_kind == b.m_kind && a.m_first == b.m_first && a.m_second == b.m_second; }

private:
    StateError(Kind kind, State first, State second) : m_kind(kind), m_first(first), m_second(second) { }
    Kind m_kind;
    State m_first;
    State m_second;
};

// A set of the states of one machine, usable in constant tables.
template<typename State>
class StateSet {
public:
    constexpr StateSet(std::initializer_list<State> states)
    {
        for (State state : states)
            m_bits |= bit(state);
    }
    constexpr bool contains(State state) const { return (m_bits & bit(state)) != 0; }

private:
    static constexpr std::uint64_t bit(State state) { return std::uint64_t(1) << static_cast<unsigned>(state); }
    std::uint64_t m_bits = 0;
};

// A mediator's default start, stop or cancel: reports `state` through the mediator's
// `state` callback while the mediator lives and has one.
template<typename Mediator, typename State>
std::function<void()> reporting(std::weak_ptr<Mediator> mediator, State state)
{
    return [mediator = std::move(mediator), state] {
        if (auto strong = mediator.lock(); strong && strong->state)
            strong->state(state, nullptr);
    };
}

// What the media objects (captor, provider, writer, reader) share of their state
// machines: the reading of the owner's table of allowed transitions, the state a
// running start, stop or cancel expects of the subclass, the answers those operations
// wait for, the refusal of a wrong answer, and the sending of what changed on the
// owner's state signal. The owner keeps its table (as data) and its signals; the
// machine works on the owner's state cell and under that cell's (non-recursive) lock.
//
// An answer is noted where the owner decides a state, under the lock, not by watching
// the owner's state signal: an observer that changes the state from inside a
// notification sends its own states before the first one reaches later observers, and
// the operation running underneath must still see the answer its subclass gave.
template<typename ErrorType>
class StateMachine {
public:
    using Error = ErrorType;
    using State = typename Error::State;

    struct Rules {
        // The state a refused answer leads to.
        State failure;
        // True for a state nothing may follow; none when every state can change again.
        bool (*ends)(State) = nullptr;
        // Only reports on the thread running the operation answer it: a report from
        // work the subclass started elsewhere is no answer.
        bool perThread = false;
        // The expectation checks every report until the operation returns, not only
        // the first one.
        bool heldThroughWork = false;
    };

    // A state a subclass may report while the machine is in one of the states `from`.
    struct Transition {
        State to;
        StateSet<State> from;
    };
    using Table = std::span<const Transition>;

    // A report applied: the state before, the state after (which may be the same) and
    // the error that came with it, none unless the state after is the failure.
    struct Change {
        State old;
        State next;
        std::exception_ptr error;
    };

    // `error`, when given, receives the refusal's error with the failure state.
    StateMachine(sturdel::Atomic<State>& state, sturdel::Atomic<std::exception_ptr>* error, Rules rules)
        : m_state(state)
        , m_error(error)
        , m_rules(rules)
    {
    }
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    // Applies a state the subclass reports, under the lock. The failure carries
    // `reportedError`; a state that `table` does not let follow the current one becomes
    // the failure with a badState error; then the running operation's expectation is
    // settled and the state (and the error cell) stored. `failing` runs under the lock
    // when the state after is the failure. None when the machine had ended: reports
    // after the end are dropped.
    template<typename Failing>
    std::optional<Change> report(Table table, State reported, std::exception_ptr reportedError, Failing&& failing)
    {
        return m_state.lock()->locked([&]() -> std::optional<Change> {
            const State old = m_state.unwrapped();
            if (ends(old))
                return std::nullopt;
            Change change { old, m_rules.failure, nullptr };
            if (!allows(table, reported, old))
                change.error = std::make_exception_ptr(Error::badState(reported, old));
            else if (reported == m_rules.failure)
                change.error = std::move(reportedError);
            else
                change.next = reported;
            change.next = settle(change.next, change.error);
            if (change.next == m_rules.failure)
                failing(change.error);
            m_state.unwrapped() = change.next;
            if (m_error)
                m_error->unwrapped() = change.error;
            return change;
        });
    }

    // Sends what a report changed on the owner's state input, after the lock: the
    // state after when it differs from the one before, then the completion when the
    // state after ends the machine.
    template<typename Input>
    void publish(const Change& change, Input& input) const
    {
        if (change.next != change.old)
            input.send(change.next);
        if (ends(change.next))
            input.sendCompleted();
    }

    // One start, stop or cancel of the owner: nothing unless the current state is one
    // of `from`; otherwise `step` (when set) runs as `validate`'s work, expected to
    // report `expected`. A refusal is published: `refused` gets its error, then the
    // failure state goes on `input`, completed when the failure ends the machine.
    template<typename Input, typename Refused>
    void perform(StateSet<State> from, State expected, std::function<void()> step, Input& input, Refused&& refused)
    {
        if (!from.contains(m_state.get()))
            return;
        auto error = validate(expected, [&] {
            if (step)
                step();
        });
        if (!error)
            return;
        refused(error);
        input.send(m_rules.failure);
        if (ends(m_rules.failure))
            input.sendCompleted();
    }
    template<typename Input>
    void perform(StateSet<State> from, State expected, std::function<void()> step, Input& input)
    {
        perform(from, expected, std::move(step), input, [](const std::exception_ptr&) { });
    }

    // Whether `table` lets `to` follow `from`.
    static bool allows(Table table, State to, State from)
    {
        return std::any_of(table.begin(), table.end(), [&](const Transition& transition) { return transition.to == to && transition.from.contains(from); });
    }

    // Under the lock, once the owner's table has turned a report into `next` (and
    // `error`): a state the running operation did not expect becomes the failure with
    // an unexpectedState error. The result is the answer of every operation still
    // waiting for one. Gives the state to apply.
    State settle(State next, std::exception_ptr& error)
    {
        if (m_then && (!m_rules.perThread || m_thenThread == std::this_thread::get_id()) && next != m_rules.failure && next != *m_then) {
            error = std::make_exception_ptr(Error::unexpectedState(*m_then, next));
            next = m_rules.failure;
        }
        for (auto* answer : m_answers)
            if (!*answer)
                *answer = next;
        if (!m_rules.heldThroughWork)
            m_then = std::nullopt;
        return next;
    }

    // Runs `after` (the subclass's start, stop or cancel, without the lock) expecting
    // it to report `expected`. Its answer is the first state settled meanwhile, on any
    // thread, or the current state when none was. A different answer, unless it ends
    // the machine, puts the machine in the failure state, unless a report from another
    // thread ended it meanwhile. Gives the refusal's error when the state changed so,
    // for the owner to publish; none otherwise. A throw from `after` passes through.
    std::exception_ptr validate(State expected, const std::function<void()>& after)
    {
        std::optional<State> answer;
        m_state.lock()->locked([&] {
            m_then = expected;
            m_thenThread = std::this_thread::get_id();
            m_answers.push_back(&answer);
        });
        auto finish = [&] {
            m_answers.erase(std::find(m_answers.begin(), m_answers.end(), &answer));
            m_then = std::nullopt;
            return answer.value_or(m_state.unwrapped());
        };
        try {
            after();
        } catch (...) {
            m_state.lock()->locked(finish);
            throw;
        }
        const State actual = m_state.lock()->locked(finish);
        if (actual == expected || ends(actual))
            return nullptr;
        return m_state.lock()->locked([&]() -> std::exception_ptr {
            if (ends(m_state.unwrapped()))
                return nullptr;
            auto error = std::make_exception_ptr(Error::unexpectedState(expected, actual));
            m_state.unwrapped() = m_rules.failure;
            if (m_error)
                m_error->unwrapped() = error;
            return error;
        });
    }

private:
    bool ends(State state) const { return m_rules.ends && m_rules.ends(state); }

    sturdel::Atomic<State>& m_state;
    sturdel::Atomic<std::exception_ptr>* m_error;
    const Rules m_rules;
    // Guarded by the state cell's lock.
    std::optional<State> m_then;
    std::thread::id m_thenThread;
    // One slot per running operation (nested when an observer calls back).
    std::vector<std::optional<State>*> m_answers;
};

}
