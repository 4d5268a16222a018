#include "Media/Writer/Input.hpp"

#include "Media/Media.hpp"
#include "Media/Progress.hpp"
#include "Media/Writer/Input.Request.hpp"
#include "Media/Writer/Writer.hpp"

#include <algorithm>

namespace media {

std::string Input::State::description() const
{
    switch (m_case) {
    case Case::openNotWritable:
        return "open(isWritable: false)";
    case Case::openWritable:
        return "open(isWritable: true)";
    case Case::ready:
        return "ready";
    case Case::closed:
        return "closed";
    }
    return "unknown";
}

std::string Input::Error::description() const
{
    return "badState(newState: " + m_newState.description() + ", oldState: " + m_oldState.description() + ")";
}

std::shared_ptr<Input::Mediator> Input::Mediator::make()
{
    auto mediator = std::shared_ptr<Mediator>(new Mediator());
    std::weak_ptr<Mediator> weakMediator = mediator;
    mediator->open = [weakMediator] {
        if (auto strong = weakMediator.lock(); strong && strong->state)
            strong->state(State::open(true));
    };
    mediator->close = [weakMediator] {
        if (auto strong = weakMediator.lock(); strong && strong->state)
            strong->state(State::closed());
    };
    return mediator;
}

bool Input::Mediator::run(const std::function<void()>& block)
{
    auto input = owner.lock();
    if (!input)
        return false;
    auto writer = input->writer();
    if (!writer)
        return false;
    return writer->mediator()->run(block);
}

Input::Input(std::shared_ptr<Mediator> mediator)
    : m_mediator(std::move(mediator))
{
}

Input::~Input() = default;

void Input::initialize()
{
    if (!m_mediator->owner.expired())
        return;
    std::weak_ptr<Input> weakSelf = weak_from_this();
    m_mediator->owner = weakSelf;
    m_mediator->state = [weakSelf](State state) {
        if (auto self = weakSelf.lock())
            self->synchronizeState(state);
    };
    m_mediator->progress = [weakSelf](double progress) {
        if (auto self = weakSelf.lock())
            self->synchronizeProgress(progress);
    };
}

void Input::synchronizeState(State reported)
{
    m_mediator->run([&] {
        auto release = m_synchronized.lock()->scoped();
        const State old = m_synchronized.state.unwrapped();
        if (old.isClosed())
            return;
        if (reported.isReady())
            throw Error::badState(reported, old);
        if (old.isOpen() && reported.isOpen() && old.isWritable() != reported.isWritable())
            logInfo([&] { return typeName() + " changed writable state to: " + (reported.isWritable() ? "true" : "false"); });
        m_synchronized.state.unwrapped() = reported;
        release.unlock();

        if (reported != old)
            m_pipe.state.input.send(reported);
        if (reported.isClosed())
            m_pipe.state.input.sendCompleted();
    });
}

void Input::synchronizeProgress(double value)
{
    updateProgress(m_synchronized.progress, value, m_pipe.progress.input);
}

void Input::close()
{
    if (!state().isOpen())
        return;
    if (auto close = m_mediator->close)
        close();
}

bool Input::write(const SampleBufferPtr& sample)
{
    auto written = m_mediator->run([&] {
        const State current = state();
        if (!m_mediator->write || !current.isOpen() || (!current.isWritable() && !m_mediator->room))
            return false;
        return m_mediator->write(sample);
    });
    return written.value_or(false);
}

std::optional<std::int64_t> Input::room() const
{
    if (!state().isOpen())
        return 0;
    if (!m_mediator->room)
        return std::nullopt;
    return std::max<std::int64_t>(0, m_mediator->room());
}

std::shared_ptr<Input::Request> Input::write(std::shared_ptr<Queue> queue, ReadCallback read)
{
    return Request::make(shared_from_this(), std::move(queue), std::move(read));
}

std::shared_ptr<Input::StateProperty> Input::reactiveState()
{
    return bindle::property<Input, State>(shared_from_this(), bindle::PropertyAccessor<Input, State>::of(&Input::state, std::string("state")), m_pipe.state.output);
}

std::shared_ptr<Input::ProgressProperty> Input::reactiveProgress()
{
    return bindle::property<Input, double>(shared_from_this(), bindle::PropertyAccessor<Input, double>::of(&Input::progress, std::string("progress")), m_pipe.progress.output);
}

}
