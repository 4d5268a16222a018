#pragma once

#include "Sturdel/Lock.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace media {

// The common base of the callback bundles through which an abstract media class and
// its concrete subclass talk: the subclass installs operations, the base installs the
// callbacks that receive reports. Each concrete bundle is nested in the class it
// serves (`Reader::Mediator`, `Writer::Mediator` …). No state of its own.
class Mediator {
public:
    Mediator() = default;
    virtual ~Mediator() = default;
    Mediator(const Mediator&) = delete;
    Mediator& operator=(const Mediator&) = delete;
};

// Beside a mediator's `run(block)`, which says whether the block ran to its end, the
// same for a block with a result: the result, or none when it did not. `Self` is the
// mediator, which brings this `run` in with a using-declaration.
template<typename Self>
class ResultRun {
public:
    template<typename Block, typename Result = std::invoke_result_t<Block&>>
        requires(!std::is_void_v<Result>)
    std::optional<Result> run(Block&& block)
    {
        std::optional<Result> result;
        if (!static_cast<Self&>(*this).run(std::function<void()>([&] { result.emplace(block()); })))
            return std::nullopt;
        return result;
    }
};

// The bundle of a media object that keeps its own state machine (a reader, a
// writer): the object installs `state`, through which its subclass reports each
// change, and `run` serialises the subclass's work on the object.
template<typename State, State failed>
class StateMediator : public Mediator, public ResultRun<StateMediator<State, failed>> {
public:
    std::function<void(State, std::exception_ptr)> state;

    using ResultRun<StateMediator>::run;
    // Runs `block` under the mediator's recursive lock. A thrown error is reported as
    // `failed` and gives false.
    bool run(const std::function<void()>& block)
    {
        auto release = m_lock.scoped();
        std::exception_ptr thrown;
        try {
            block();
            return true;
        } catch (...) {
            thrown = std::current_exception();
        }
        // Reported while the lock is still held, so the failure lands before any other
        // work of the object can run.
        if (state)
            state(failed, thrown);
        return false;
    }

private:
    sturdel::Lock m_lock { true };
};

}
