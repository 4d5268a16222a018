#pragma once

#include "Integration/Operation/OAuthOperation.hpp"

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"

#include "Sturdel/Atomic.hpp"

#include <memory>
#include <optional>
#include <string>

namespace integration {

// The error of a cloud operation: the renewal's (`auth`), or a text.
class CloudOperationError final : public sturdel::Error {
public:
    enum class Kind { auth, request, response };

    static CloudOperationError auth(std::string domain, const OAuth::Error& error) { return CloudOperationError(std::move(domain), Kind::auth, error.description()); }
    static CloudOperationError request(std::string domain, std::string text) { return CloudOperationError(std::move(domain), Kind::request, std::move(text)); }
    static CloudOperationError response(std::string domain, std::string text) { return CloudOperationError(std::move(domain), Kind::response, std::move(text)); }

    Kind kind() const { return m_kind; }
    std::string description() const override { return m_text; }
    std::string domain() const override { return m_domain; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    CloudOperationError(std::string domain, Kind kind, std::string text) : m_domain(std::move(domain)), m_kind(kind), m_text(std::move(text)) { }
    std::string m_domain;
    Kind m_kind;
    std::string m_text;
};

// The state machine shared by the share and browse operations: idle → started →
// finished(result) or failed(reason); cancelled at any moment before the end.
// Every state set is sent on the state signal after the lock is released; the
// derived signals see only states set after they were asked for.
template<typename Result>
class CloudOperation : public OAuthOperation {
public:
    using Reason = std::shared_ptr<const sturdel::Error>;

    struct State {
        enum class Kind { idle, started, finished, failed, cancelled };
        Kind kind = Kind::idle;
        Result result {}; // of `finished`
        Reason reason;    // of `failed`

        bool isIdle() const { return kind == Kind::idle; }
        bool isStarted() const { return kind == Kind::started; }
        bool isFinished() const { return kind == Kind::finished; }
        bool isFailed() const { return kind == Kind::failed; }
        bool isCancelled() const { return kind == Kind::cancelled; }
        bool isTerminated() const { return isFinished() || isFailed() || isCancelled(); }
    };

    using StateSignal = platform::reactive::Signal<State, platform::reactive::NoError>;

    // The queue's entry stays public beside the subclass's overloads.
    using OAuthOperation::start;

    State state() const { return m_state.get(); }

    std::shared_ptr<bindle::PropertyProxy<CloudOperation, State>> stateProperty()
    {
        auto self = std::static_pointer_cast<CloudOperation>(shared_from_this());
        return bindle::PropertyProxy<CloudOperation, State>::make(self,
            bindle::PropertyAccessor<CloudOperation, State>([](const CloudOperation& operation) { return operation.state(); }), m_statePipe.output);
    }
    StateSignal stateSignal() const { return m_statePipe.output; }
    platform::reactive::Signal<Result, platform::reactive::NoError> didFinish() const
    {
        return m_statePipe.output.filterMap([](const State& state) { return state.isFinished() ? std::optional<Result>(state.result) : std::nullopt; });
    }
    platform::reactive::Signal<Reason, platform::reactive::NoError> didFail() const
    {
        return m_statePipe.output.filterMap([](const State& state) { return state.isFailed() ? std::optional<Reason>(state.reason) : std::nullopt; });
    }
    platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didCancel() const
    {
        return m_statePipe.output.filter([](const State& state) { return state.isCancelled(); }).toVoid();
    }
    platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didTerminate() const
    {
        return m_statePipe.output.filter([](const State& state) { return state.isTerminated(); }).toVoid();
    }

protected:
    CloudOperation(Credential credential, Service service)
        : OAuthOperation(std::move(credential), service)
        , m_statePipe(StateSignal::pipe())
        , m_state(State {}, lock())
    {
    }

    void setState(State state)
    {
        m_state.set(state);
        m_statePipe.input.send(state);
    }

    // Each ends the operation once; later calls change and send nothing.
    void finishWith(const Result& result)
    {
        finish([&] { setState(State { State::Kind::finished, result, nullptr }); });
    }
    void failWith(Reason reason)
    {
        finish([&] { setState(State { State::Kind::failed, Result {}, std::move(reason) }); });
    }

    void willStart() override { setState(State { State::Kind::started, Result {}, nullptr }); }
    void willCancel() override
    {
        OAuthOperation::willCancel();
        setState(State { State::Kind::cancelled, Result {}, nullptr });
    }
    // A failed renewal ends the operation with the OAuth error itself.
    void start(const OAuth::Error& error) override { failWith(std::make_shared<OAuth::Error>(error)); }

private:
    typename StateSignal::Pipe m_statePipe;
    sturdel::Atomic<State> m_state;
};

}
