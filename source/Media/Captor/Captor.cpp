#include "Media/Captor/Captor.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Media.hpp"

namespace media {

std::string_view Captor::name(State state)
{
    switch (state) {
    case State::idle:
        return "idle";
    case State::capturing:
        return "capturing";
    case State::interrupted:
        return "interrupted";
    }
    return "unknown";
}

std::shared_ptr<Captor::Mediator> Captor::Mediator::make()
{
    auto mediator = std::shared_ptr<Mediator>(new Mediator());
    mediator->start = reporting(std::weak_ptr(mediator), State::capturing);
    mediator->stop = reporting(std::weak_ptr(mediator), State::idle);
    return mediator;
}

Captor::Captor(std::shared_ptr<Mediator> mediator)
    : m_mediator(std::move(mediator))
{
}

Captor::~Captor() = default;

void Captor::initialize()
{
    std::weak_ptr<Captor> weakSelf = weak_from_this();
    m_mediator->state = [weakSelf](State state, std::exception_ptr error) {
        if (auto self = weakSelf.lock())
            self->synchronizeState(state, std::move(error));
    };
    // Per sample: the weak lock and one locked read, nothing allocated.
    m_mediator->receive = [weakSelf](const SampleBufferPtr& sample) {
        if (auto self = weakSelf.lock())
            self->receive(sample);
    };
}

namespace {

// The states a subclass may report, and the states each may follow. Any other report
// interrupts the captor.
constexpr StateMachine<Captor::Error>::Transition transitions[] = {
    { Captor::State::idle, { Captor::State::capturing } },
    { Captor::State::capturing, { Captor::State::idle, Captor::State::interrupted } },
    { Captor::State::interrupted, { Captor::State::idle, Captor::State::capturing } },
};

}

bool Captor::endsOrdinarily(const std::exception_ptr&) const
{
    return false;
}

void Captor::synchronizeState(State reported, std::exception_ptr reportedError)
{
    // Asked before the lock: the subclass may take its own to tell.
    const auto ordinaryEnd = reportedError && endsOrdinarily(reportedError) ? reportedError : nullptr;
    auto change = m_synchronized.machine.report(transitions, reported, std::move(reportedError), [&](const std::exception_ptr& error) {
        if (!error || error != ordinaryEnd)
            logError([&] { return typeName() + " was interrupted with error: " + describeError(error); });
    });
    // A captor never ends: every report gives a change.
    if (const auto& error = change->error) {
        if (error == ordinaryEnd) {
            logInfo([&] { return typeName() + " ended, what it captured is gone: " + describeError(error); });
        } else {
            // Written a second time outside the lock, as the line has always been.
            logError([&] { return typeName() + " was interrupted with error: " + describeError(error); });
        }
        if (change->next == State::interrupted)
            m_pipe.error.input.send(error);
    }
    m_synchronized.machine.publish(*change, m_pipe.state.input);
}

void Captor::perform(StateSet<State> from, State expected, std::function<void()> step)
{
    m_synchronized.machine.perform(from, expected, std::move(step), m_pipe.state.input,
        [&](const std::exception_ptr& refused) { m_pipe.error.input.send(refused); });
}

void Captor::start()
{
    logInfo([&] { return typeName() + " starting capturing, current state: " + std::string(name(state())); });
    perform({ State::idle }, State::capturing, m_mediator->start);
}

void Captor::stop()
{
    logInfo([&] { return typeName() + " stopping capturing, current state: " + std::string(name(state())); });
    perform({ State::capturing }, State::idle, m_mediator->stop);
}

void Captor::setConsumerRoom(ConsumerRoom room)
{
    m_consumerRoom.set(room ? std::make_shared<const ConsumerRoom>(std::move(room)) : nullptr);
}

std::optional<std::int64_t> Captor::consumerRoom() const
{
    auto room = m_consumerRoom.get();
    return room ? (*room)() : std::nullopt;
}

bool Captor::run(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (...) {
        synchronizeState(State::interrupted, std::current_exception());
        return false;
    }
}

void Captor::receive(const SampleBufferPtr& sample)
{
    if (state() == State::capturing)
        m_pipe.capture.input.send(sample);
}

std::shared_ptr<Captor::StateProperty> Captor::reactiveState()
{
    return bindle::property<Captor, State>(shared_from_this(),
        bindle::PropertyAccessor<Captor, State>::of(&Captor::state, std::string("state")), m_pipe.state.output);
}

}
