#include "Media/Provider/Provider.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Media.hpp"

#include <algorithm>

namespace media {

std::string_view Provider::rawValue(State state)
{
    switch (state) {
    case State::ready:
        return "ready";
    case State::providing:
        return "providing";
    case State::finished:
        return "finished";
    case State::cancelled:
        return "cancelled";
    case State::failed:
        return "failed";
    }
    return "unknown";
}

std::shared_ptr<Provider::Mediator> Provider::Mediator::make()
{
    auto mediator = std::shared_ptr<Mediator>(new Mediator());
    mediator->start = reporting(std::weak_ptr(mediator), State::providing);
    mediator->cancel = reporting(std::weak_ptr(mediator), State::cancelled);
    return mediator;
}

Provider::Provider(std::shared_ptr<Mediator> mediator)
    : m_mediator(std::move(mediator))
{
}

Provider::~Provider() = default;

void Provider::initialize()
{
    std::weak_ptr<Provider> weakSelf = weak_from_this();
    m_mediator->state = [weakSelf](State state, std::exception_ptr error) {
        if (auto self = weakSelf.lock())
            self->synchronizeState(state, std::move(error));
    };
    m_mediator->progress = [weakSelf](std::optional<double> progress) {
        if (auto self = weakSelf.lock())
            self->synchronizeProgress(progress);
    };
}

namespace {

// The states a subclass may report, and the states each may follow. Any other report
// fails the provider; reports after a terminal state are dropped.
constexpr StateMachine<Provider::Error>::Transition transitions[] = {
    { Provider::State::providing, { Provider::State::ready } },
    { Provider::State::finished, { Provider::State::providing } },
    { Provider::State::cancelled, { Provider::State::ready, Provider::State::providing } },
    { Provider::State::failed, { Provider::State::ready, Provider::State::providing } },
};

}

void Provider::synchronizeState(State reported, std::exception_ptr reportedError)
{
    auto change = m_synchronized.machine.report(transitions, reported, std::move(reportedError), [&](const std::exception_ptr& error) {
        logError([&] { return typeName() + " failed with error: " + describeError(error); });
    });
    if (change)
        m_synchronized.machine.publish(*change, m_pipe.state.input);
}

void Provider::synchronizeProgress(std::optional<double> value)
{
    if (value)
        value = std::max(0.0, std::min(1.0, *value));
    if (m_synchronized.progress.get() == value)
        return;
    m_synchronized.progress.set(value);
    m_pipe.progress.input.send(value);
}

void Provider::start()
{
    m_synchronized.machine.perform({ State::ready }, State::providing, m_mediator->start, m_pipe.state.input);
}

void Provider::cancel()
{
    m_synchronized.machine.perform({ State::ready, State::providing }, State::cancelled, m_mediator->cancel, m_pipe.state.input);
}

void Provider::cleanup()
{
    if (auto cleanup = m_mediator->cleanup)
        cleanup();
}

bool Provider::run(const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (...) {
        synchronizeState(State::failed, std::current_exception());
        return false;
    }
}

std::shared_ptr<Provider::StateProperty> Provider::reactiveState()
{
    return bindle::property<Provider, State>(shared_from_this(),
        bindle::PropertyAccessor<Provider, State>::of(&Provider::state, std::string("state")), m_pipe.state.output);
}

std::shared_ptr<Provider::ProgressProperty> Provider::reactiveProgress()
{
    return bindle::property<Provider, std::optional<double>>(shared_from_this(),
        bindle::PropertyAccessor<Provider, std::optional<double>>::of(&Provider::progress, std::string("progress")),
        m_pipe.progress.output);
}

}
