#include "Internal/Progression.hpp"

namespace internal {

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

std::shared_ptr<bindle::PropertyProxy<Progression, Progression::State>> Progression::reactiveState()
{
    return bindle::PropertyProxy<Progression, State>::make(shared_from_this(), bindle::PropertyAccessor<Progression, State>::of(&Progression::state, "state"),
        stateSignal());
}

std::shared_ptr<bindle::PropertyProxy<Progression, double>> Progression::reactiveProgress()
{
    return bindle::PropertyProxy<Progression, double>::make(shared_from_this(),
        bindle::PropertyAccessor<Progression, double>::of(&Progression::progress, "progress"), progressSignal());
}

}
