#include "Internal/Progression.hpp"

namespace internal {

using platform::reactive::LifetimePtr;
using platform::reactive::Observer;
using platform::reactive::SignalProducer;

std::string_view Progression::name(State state)
{
    switch (state) {
    case State::active: return "active";
    case State::cancelled: return "cancelled";
    case State::finished: return "finished";
    }
    return "unknown";
}

std::shared_ptr<Progression> Progression::make(std::shared_ptr<Mediator> mediator)
{
    std::shared_ptr<Progression> progression(new Progression(std::move(mediator)));
    progression->installHandlers();
    return progression;
}

Progression::Progression(std::shared_ptr<Mediator> mediator)
    : m_mediator(mediator ? std::move(mediator) : Mediator::make())
    , m_statePipe(platform::reactive::Signal<State>::pipe())
    , m_progressPipe(platform::reactive::Signal<double>::pipe())
{
}

void Progression::installHandlers()
{
    std::weak_ptr<Progression> weak = weak_from_this();
    m_mediator->progress = [weak](double progress) {
        if (auto self = weak.lock())
            self->setProgress(progress);
    };
    m_mediator->cancel = [weak] {
        if (auto self = weak.lock())
            self->setState(State::cancelled);
    };
    m_mediator->finish = [weak] {
        if (auto self = weak.lock())
            self->setState(State::finished);
    };
}

Progression::State Progression::state() const
{
    return m_lock.locked([&] { return m_state; });
}

double Progression::progress() const
{
    return m_lock.locked([&] { return m_progress; });
}

void Progression::setState(State state)
{
    {
        auto release = m_lock.scoped();
        if (isTerminated(m_state) || state == m_state)
            return;
        m_state = state;
    }
    m_statePipe.input.send(state);
    if (isTerminated(state)) {
        m_statePipe.input.sendCompleted();
        m_progressPipe.input.sendCompleted();
    }
}

void Progression::setProgress(double progress)
{
    // Written so that NaN fails the first comparison and becomes 1.
    double clamped = progress < 1 ? progress : 1;
    clamped = clamped >= 0 ? clamped : 0;
    {
        auto release = m_lock.scoped();
        if (isTerminated(m_state) || clamped == m_progress)
            return;
        m_progress = clamped;
    }
    m_progressPipe.input.send(clamped);
}

void Progression::cancel()
{
    if (isTerminated(state()))
        return;
    if (auto handler = m_mediator->cancel)
        handler();
}

namespace {

template<typename Value, typename Read>
SignalProducer<Value> currentThenChanges(std::weak_ptr<const Progression> weak, platform::reactive::Signal<Value> changes, Read read)
{
    return SignalProducer<Value>([weak, changes, read](const Observer<Value>& observer, const LifetimePtr& lifetime) {
        *lifetime += changes.observe(observer);
        if (auto self = weak.lock())
            observer.send(read(*self));
    });
}

}

SignalProducer<Progression::State> Progression::stateProducer() const
{
    return currentThenChanges<State>(weak_from_this(), stateSignal(), [](const Progression& progression) { return progression.state(); });
}

SignalProducer<double> Progression::progressProducer() const
{
    return currentThenChanges<double>(weak_from_this(), progressSignal(), [](const Progression& progression) { return progression.progress(); });
}

}
