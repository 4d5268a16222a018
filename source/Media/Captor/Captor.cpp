#include "Media/Captor/Captor.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Media.hpp"

#include <algorithm>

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

std::string Captor::Error::description() const
{
    if (m_kind == Kind::badState)
        return "badState(newState: " + std::string(name(m_first)) + ", oldState: " + std::string(name(m_second)) + ")";
    return "unexpectedState(expectedState: " + std::string(name(m_first)) + ", actualState: " + std::string(name(m_second)) + ")";
}

std::shared_ptr<Captor::Mediator> Captor::Mediator::make()
{
    auto mediator = std::shared_ptr<Mediator>(new Mediator());
    std::weak_ptr<Mediator> weakMediator = mediator;
    mediator->start = [weakMediator] {
        if (auto strong = weakMediator.lock(); strong && strong->state)
            strong->state(State::capturing, nullptr);
    };
    mediator->stop = [weakMediator] {
        if (auto strong = weakMediator.lock(); strong && strong->state)
            strong->state(State::idle, nullptr);
    };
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

void Captor::synchronizeState(State reported, std::exception_ptr reportedError)
{
    auto release = m_synchronized.lock()->scoped();
    const State current = m_synchronized.state.unwrapped();

    State next = State::interrupted;
    std::exception_ptr error;
    switch (reported) {
    case State::idle:
        if (current == State::capturing)
            next = State::idle;
        else
            error = std::make_exception_ptr(Error::badState(State::idle, current));
        break;
    case State::capturing:
        if (current == State::capturing)
            error = std::make_exception_ptr(Error::badState(State::capturing, current));
        else
            next = State::capturing;
        break;
    case State::interrupted:
        if (current == State::interrupted)
            error = std::make_exception_ptr(Error::badState(State::interrupted, current));
        else
            error = reportedError;
        break;
    }

    if (auto then = m_synchronized.then.unwrapped(); then && next != State::interrupted && next != *then) {
        error = std::make_exception_ptr(Error::unexpectedState(*then, next));
        next = State::interrupted;
    }

    if (next == State::interrupted)
        logError([&] { return typeName() + " was interrupted with error: " + describeError(error); });

    for (auto* answer : m_synchronized.answers.unwrapped())
        if (!*answer)
            *answer = next;
    m_synchronized.state.unwrapped() = next;
    m_synchronized.then.unwrapped() = std::nullopt;
    release.unlock();

    if (error) {
        // Written a second time outside the lock, as the line has always been.
        logError([&] { return typeName() + " was interrupted with error: " + describeError(error); });
        if (next == State::interrupted)
            m_pipe.error.input.send(error);
    }
    if (next != current)
        m_pipe.state.input.send(next);
}

void Captor::validate(State expected, const std::function<void()>& after)
{
    // The first state applied while the subclass works is its answer. It is noted
    // where the state is decided, under the lock: an observer that calls back sends
    // its own states before this one reaches later observers of the signal.
    std::optional<State> answer;
    m_synchronized.atomic([&](Synchronized& synchronized) {
        synchronized.then.unwrapped() = expected;
        synchronized.answers.unwrapped().push_back(&answer);
    });
    auto finish = [&](Synchronized& synchronized) {
        auto& answers = synchronized.answers.unwrapped();
        answers.erase(std::find(answers.begin(), answers.end(), &answer));
        synchronized.then.unwrapped() = std::nullopt;
        return answer.value_or(synchronized.state.unwrapped());
    };
    try {
        after();
    } catch (...) {
        m_synchronized.atomic(finish);
        throw;
    }
    const State actual = m_synchronized.atomic(finish);
    if (actual == expected)
        return;
    m_synchronized.state.set(State::interrupted);
    m_pipe.error.input.send(std::make_exception_ptr(Error::unexpectedState(expected, actual)));
    m_pipe.state.input.send(State::interrupted);
}

void Captor::start()
{
    logInfo([&] { return typeName() + " starting capturing, current state: " + std::string(name(state())); });
    if (state() != State::idle)
        return;
    validate(State::capturing, [&] {
        if (auto start = m_mediator->start)
            start();
    });
}

void Captor::stop()
{
    logInfo([&] { return typeName() + " stopping capturing, current state: " + std::string(name(state())); });
    if (state() != State::capturing)
        return;
    validate(State::idle, [&] {
        if (auto stop = m_mediator->stop)
            stop();
    });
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
