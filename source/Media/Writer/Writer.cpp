#include "Media/Writer/Writer.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Media.hpp"
#include "Media/Progress.hpp"
#include "Media/Writer/Input.hpp"

#include "Platform/Reactive/Disposable.hpp"

namespace media {

using platform::reactive::Handlers;
using platform::reactive::NoError;

std::string_view Writer::name(State state)
{
    switch (state) {
    case State::ready:
        return "ready";
    case State::writing:
        return "writing";
    case State::finished:
        return "finished";
    case State::cancelled:
        return "cancelled";
    case State::failed:
        return "failed";
    }
    return "unknown";
}

std::optional<Writer::State> Writer::stateFromRawValue(std::intptr_t rawValue)
{
    if (rawValue < 0 || rawValue > 4)
        return std::nullopt;
    return static_cast<State>(rawValue);
}

std::shared_ptr<Writer::Mediator> Writer::Mediator::make()
{
    auto mediator = std::shared_ptr<Mediator>(new Mediator());
    mediator->start = reporting(std::weak_ptr(mediator), State::writing);
    mediator->stop = reporting(std::weak_ptr(mediator), State::finished);
    mediator->cancel = reporting(std::weak_ptr(mediator), State::cancelled);
    return mediator;
}

Writer::Writer(const Making&, std::shared_ptr<Mediator> mediator, std::shared_ptr<Input> input)
    : m_mediator(std::move(mediator))
    , m_input(std::move(input))
{
}

Writer::~Writer() = default;

void Writer::initialize()
{
    std::weak_ptr<Writer> weakSelf = weak_from_this();
    m_input->initialize();
    m_input->m_synchronized.writer.set(shared_from_this());
    m_mediator->state = [weakSelf](State state, std::exception_ptr error) {
        if (auto self = weakSelf.lock())
            self->synchronizeState(state, std::move(error));
    };
    auto subscriptions = platform::reactive::CompositeDisposable::make();
    subscriptions->add(m_input->reactiveProgress()->producer().start(Handlers<double, NoError> {
        .value = [weakSelf](const double& progress) {
            if (auto self = weakSelf.lock())
                self->synchronizeProgress(progress);
        },
    }));
    subscriptions->add(m_input->reactiveState()->producer().start(Handlers<Input::State, NoError> {
        .value = [weakSelf](const Input::State& state) {
            if (!state.isClosed())
                return;
            if (auto self = weakSelf.lock())
                self->stop();
        },
    }));
    m_harkline = bindle::autodispose(subscriptions);
}

namespace {

// The states a subclass may report, and the states each may follow. Any other report
// fails the writer; reports after a terminal state are dropped.
constexpr StateMachine<Writer::Error>::Transition transitions[] = {
    { Writer::State::writing, { Writer::State::ready } },
    { Writer::State::finished, { Writer::State::writing } },
    { Writer::State::cancelled, { Writer::State::ready, Writer::State::writing } },
    { Writer::State::failed, { Writer::State::ready, Writer::State::writing } },
};

}

void Writer::synchronizeState(State reported, std::exception_ptr reportedError)
{
    auto change = m_synchronized.machine.report(transitions, reported, std::move(reportedError), [&](const std::exception_ptr& error) {
        logError([&] { return typeName() + " failed with error: " + describeError(error); });
    });
    if (!change)
        return;
    const State next = change->next;

    const Input::State inputState = m_input->state();
    if (next == State::writing && !inputState.isOpen()) {
        if (auto open = m_input->mediator()->open)
            open();
    } else if (isTerminated(next) && !inputState.isClosed()) {
        // Marks the input closed through its own state handling; its subclass's close
        // is not asked for, the output having ended already.
        if (auto state = m_input->mediator()->state)
            state(Input::State::closed());
    }

    m_synchronized.machine.publish(*change, m_pipe.state.input);
}

void Writer::synchronizeProgress(double value)
{
    updateProgress(m_synchronized.progress, value, m_pipe.progress.input);
}

void Writer::start()
{
    m_mediator->run([&] { m_synchronized.machine.perform({ State::ready }, State::writing, m_mediator->start, m_pipe.state.input); });
}

void Writer::stop()
{
    m_mediator->run([&] {
        if (state() != State::writing || isStopping())
            return;
        m_isStopping.store(true, std::memory_order_release);
        m_input->close();
        if (m_mediator->stop)
            m_mediator->stop();
    });
}

void Writer::cancel()
{
    m_mediator->run([&] { m_synchronized.machine.perform({ State::writing }, State::cancelled, m_mediator->cancel, m_pipe.state.input); });
}

bool Writer::write(const SampleBufferPtr& sample)
{
    if (state() == State::ready)
        start();
    if (state() != State::writing)
        return false;
    return m_input->write(sample);
}

std::shared_ptr<Writer::StateProperty> Writer::reactiveState()
{
    return bindle::property<Writer, State>(shared_from_this(), bindle::PropertyAccessor<Writer, State>::of(&Writer::state, std::string("state")), m_pipe.state.output);
}

std::shared_ptr<Writer::ProgressProperty> Writer::reactiveProgress()
{
    return bindle::property<Writer, double>(shared_from_this(), bindle::PropertyAccessor<Writer, double>::of(&Writer::progress, std::string("progress")), m_pipe.progress.output);
}

}
