#include "Media/Reader/Reader.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Media.hpp"
#include "Media/Progress.hpp"
#include "Media/Reader/Output.hpp"

#include <charconv>
#include <cstdint>

namespace media {

using platform::reactive::Handlers;
using platform::reactive::NoError;

std::string_view Reader::name(State state)
{
    switch (state) {
    case State::ready:
        return "ready";
    case State::reading:
        return "reading";
    case State::finished:
        return "finished";
    case State::cancelled:
        return "cancelled";
    case State::failed:
        return "failed";
    }
    return "unknown";
}

std::shared_ptr<Reader::Mediator> Reader::Mediator::make()
{
    auto mediator = std::shared_ptr<Mediator>(new Mediator());
    mediator->start = reporting(std::weak_ptr(mediator), State::reading);
    mediator->cancel = reporting(std::weak_ptr(mediator), State::cancelled);
    return mediator;
}

Reader::Reader(std::shared_ptr<Mediator> mediator, std::shared_ptr<ReaderSource> source, std::shared_ptr<Output> output)
    : m_mediator(std::move(mediator))
    , m_source(std::move(source))
    , m_output(std::move(output))
{
}

Reader::~Reader() = default;

void Reader::initialize()
{
    std::weak_ptr<Reader> weakSelf = weak_from_this();
    m_mediator->state = [weakSelf](State state, std::exception_ptr error) {
        if (auto self = weakSelf.lock())
            self->synchronizeState(state, std::move(error));
    };
    m_output->initialize();
    m_output->m_synchronized.reader.set(shared_from_this());
    auto subscription = m_output->reactiveProgress()->producer().start(Handlers<double, NoError> {
        .value = [weakSelf](const double& progress) {
            if (auto self = weakSelf.lock())
                self->synchronizeProgress(progress);
        },
    });
    m_harkline = bindle::autodispose(std::move(subscription));
}

namespace {

// The states a subclass may report, and the states each may follow. Any other report
// fails the reader; reports after a terminal state are dropped.
constexpr StateMachine<Reader::Error>::Transition transitions[] = {
    { Reader::State::reading, { Reader::State::ready } },
    { Reader::State::finished, { Reader::State::reading } },
    { Reader::State::cancelled, { Reader::State::ready, Reader::State::reading } },
    { Reader::State::failed, { Reader::State::ready, Reader::State::reading } },
};

}

void Reader::synchronizeState(State reported, std::exception_ptr reportedError)
{
    auto change = m_synchronized.machine.report(transitions, reported, std::move(reportedError), [&](const std::exception_ptr& error) {
        logError([&] { return description() + " failed with error: " + describeError(error); });
    });
    if (change)
        m_synchronized.machine.publish(*change, m_pipe.state.input);
}

void Reader::synchronizeProgress(double value)
{
    updateProgress(m_synchronized.progress, value, m_pipe.progress.input);
}

void Reader::start()
{
    m_mediator->run([&] { m_synchronized.machine.perform({ State::ready }, State::reading, m_mediator->start, m_pipe.state.input); });
}

void Reader::cancel()
{
    m_mediator->run([&] {
        m_synchronized.machine.perform({ State::ready, State::reading }, State::cancelled, m_mediator->cancel, m_pipe.state.input);
    });
}

SampleBufferPtr Reader::read()
{
    if (state() == State::ready)
        start();
    if (state() == State::reading)
        return m_output->read();
    return nullptr;
}

namespace {

void appendFixed(std::string& text, double value)
{
    char digits[64];
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
    text.append(digits, result.ptr);
}

void appendInteger(std::string& text, std::int64_t value)
{
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

}

std::string Reader::description() const
{
    auto outputInfo = m_output->source()->info();
    std::string text = typeName() + "(size: ";
    if (auto size = outputInfo ? outputInfo->size() : std::nullopt) {
        text += "<w:";
        appendInteger(text, static_cast<std::int64_t>(size->width));
        text += " h:";
        appendInteger(text, static_cast<std::int64_t>(size->height));
        text += ">";
    } else {
        text += "nil";
    }
    text += ", fps: ";
    if (auto frameRate = outputInfo ? outputInfo->frameRate() : std::nullopt)
        appendFixed(text, *frameRate);
    else
        text += "nil";
    text += ", length: ";
    appendFixed(text, m_source->info()->duration().seconds());
    text += "s)";
    return text;
}

std::shared_ptr<Reader::StateProperty> Reader::reactiveState()
{
    return bindle::property<Reader, State>(shared_from_this(), bindle::PropertyAccessor<Reader, State>::of(&Reader::state, std::string("state")), m_pipe.state.output);
}

std::shared_ptr<Reader::ProgressProperty> Reader::reactiveProgress()
{
    return bindle::property<Reader, double>(shared_from_this(), bindle::PropertyAccessor<Reader, double>::of(&Reader::progress, std::string("progress")), m_pipe.progress.output);
}

}
