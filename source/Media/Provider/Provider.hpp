#pragma once

#include "Media/Mediator.hpp"
#include "Media/StateMachine.hpp"

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace media {

// One unit of work that produces one media file (a recording, a copied movie, a
// transcoded GIF). This class keeps the state machine (ready, providing, then
// finished, cancelled or failed), the error, an optional progress and their
// signals; the subclass works in closures it installs in a `Provider::Mediator`
// and reports back through the closures this class installs there.
//
// Making one (two-phase, as the callbacks hold the provider weakly): construct the
// subclass into a shared_ptr, call `initialize()`, then install the subclass's work.
//
// Threads: any. One non-recursive lock guards state, error, the expected state and
// progress; signals go out on the reporting thread after it is released, so an
// observer may call `cancel()` from its callback. The state signal completes on the
// first terminal state.
class Provider : public std::enable_shared_from_this<Provider> {
public:
    enum class State { ready, providing, finished, cancelled, failed };
    // "ready", "providing", "finished", "cancelled", "failed".
    static std::string_view rawValue(State state);
    static bool isTerminated(State state) { return state == State::finished || state == State::cancelled || state == State::failed; }
    static bool isCancellable(State state) { return state == State::ready || state == State::providing; }

    using Error = StateError<State, &Provider::rawValue, "Media.Provider.Error">;

    // `state` and `progress` are the provider's; the defaults of `start` and `cancel`
    // report providing and cancelled at once; `cleanup` is none until the subclass sets it.
    class Mediator final : public media::Mediator, public std::enable_shared_from_this<Mediator> {
    public:
        static std::shared_ptr<Mediator> make();

        std::function<void(State, std::exception_ptr)> state;
        std::function<void(std::optional<double>)> progress;
        std::function<void()> start;
        std::function<void()> cancel;
        std::function<void()> cleanup;

    private:
        Mediator() = default;
    };

    using StateProperty = bindle::PropertyProxy<Provider, State>;
    using ProgressProperty = bindle::PropertyProxy<Provider, std::optional<double>>;

    virtual ~Provider();
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    // The concrete provider's type name, which opens its failure line.
    virtual std::string typeName() const = 0;

    const std::shared_ptr<Mediator>& mediator() const { return m_mediator; }
    State state() const { return m_synchronized.state.get(); }
    std::exception_ptr error() const { return m_synchronized.error.get(); }
    std::optional<double> progress() const { return m_synchronized.progress.get(); }

    // From ready only: the subclass's start must report providing before it returns.
    void start();
    // While ready or providing: the subclass's cancel must report cancelled (or failed) before it returns.
    void cancel();
    // The subclass's clean-up, in any state, without the lock.
    void cleanup();

    // Runs one throwing step; a throw fails the provider with its error and gives false.
    bool run(const std::function<void()>& work);
    // The same for a step with a value: the value, or none after a throw.
    template<typename Work, typename Result = std::invoke_result_t<Work&>>
        requires(!std::is_void_v<Result>)
    std::optional<Result> run(Work&& work)
    {
        std::optional<Result> result;
        if (!run(std::function<void()>([&] { result.emplace(work()); })))
            return std::nullopt;
        return result;
    }

    std::shared_ptr<StateProperty> reactiveState();
    std::shared_ptr<ProgressProperty> reactiveProgress();

protected:
    explicit Provider(std::shared_ptr<Mediator> mediator);

    // Installs the provider's `state` and `progress` in the mediator. Call once.
    void initialize();

private:
    void synchronizeState(State reported, std::exception_ptr reportedError);
    void synchronizeProgress(std::optional<double> value);

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<State> state { State::ready, lock() };
        sturdel::Atomic<std::exception_ptr> error { nullptr, lock() };
        sturdel::Atomic<std::optional<double>> progress { std::nullopt, lock() };
        // A report from another thread (work the subclass started there, ending early)
        // is no answer to a running start or cancel; its expectation stays until the
        // work returns, so a second report inside it (providing, then finished) is
        // checked as well.
        StateMachine<Error> machine { state, &error, { .failure = State::failed, .ends = &isTerminated, .perThread = true, .heldThroughWork = true } };
    };
    struct SignalPipe {
        platform::reactive::Signal<State>::Pipe state = platform::reactive::Signal<State>::pipe();
        platform::reactive::Signal<std::optional<double>>::Pipe progress = platform::reactive::Signal<std::optional<double>>::pipe();
    };

    std::shared_ptr<Mediator> m_mediator;
    mutable Synchronized m_synchronized;
    SignalPipe m_pipe;
};

// A provider of one file, at `url`.
class URLProvider : public Provider {
public:
    const std::filesystem::path& url() const { return m_url; }

protected:
    URLProvider(std::filesystem::path url, std::shared_ptr<Mediator> mediator) : Provider(std::move(mediator)), m_url(std::move(url)) { }

private:
    const std::filesystem::path m_url;
};

}
