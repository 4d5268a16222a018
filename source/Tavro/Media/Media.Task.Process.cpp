#include "Tavro/Media/Media.Task.Process.hpp"

#include "Internal/Log/Logger.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/SignalProducer.hpp"

#include <string>
#include <string_view>

namespace tavro {

using platform::reactive::CompositeDisposable;
using platform::reactive::Handlers;
using platform::reactive::NoError;
using ProviderState = media::Provider::State;

std::shared_ptr<MediaProcessTask> MediaProcessTask::make(std::shared_ptr<media::URLProvider> provider, MediaTaskQueueing queueing)
{
    auto task = Task::make<MediaProcessTask>(std::move(provider), std::move(queueing));
    task->observeProvider();
    return task;
}

MediaProcessTask::MediaProcessTask(std::shared_ptr<media::URLProvider> provider, MediaTaskQueueing queueing)
    : MediaTask(Mediator::make(), std::move(queueing))
    , m_provider(std::move(provider))
    , m_url(m_provider->url())
{
}

void MediaProcessTask::observeProvider()
{
    std::weak_ptr<MediaProcessTask> weak = std::static_pointer_cast<MediaProcessTask>(shared_from_this());
    auto observations = CompositeDisposable::make();
    observations->add(m_provider->reactiveState()->producer().start(Handlers<ProviderState, NoError> {
        .value = [weak](const ProviderState& state) {
            if (auto self = weak.lock())
                self->follow(state);
        },
    }));
    observations->add(m_provider->reactiveProgress()->producer().start(Handlers<std::optional<double>, NoError> {
        .value = [weak](const std::optional<double>& progress) {
            if (auto self = weak.lock())
                self->mediator()->progress(progress.value_or(0));
        },
    }));
    m_harkline = bindle::autodispose(observations);

    // The state producer of a provider that has already ended completes before it can
    // give the current value; without this, the task would wait for an end that came.
    const ProviderState current = m_provider->state();
    if (media::Provider::isTerminated(current)) {
        mediator()->progress(m_provider->progress().value_or(0));
        follow(current);
    }
}

void MediaProcessTask::follow(ProviderState providerState)
{
    switch (providerState) {
    case ProviderState::ready:
        break;
    case ProviderState::providing:
        if (state() != State::running)
            report(Report::start);
        break;
    case ProviderState::finished:
        report(Report::finish);
        break;
    case ProviderState::cancelled:
        // The usual echo of `cancel()`: the task has ended already, which is no news.
        if (!isTerminated(this->state()))
            report(Report::cancel);
        break;
    case ProviderState::failed: {
        std::exception_ptr error = m_provider->error();
        report(Report::fail, error ? error : std::make_exception_ptr(Error::providerFailed()));
        break;
    }
    }
}

bool MediaProcessTask::report(Report report, std::exception_ptr error)
{
    std::lock_guard guard(m_reportMutex);
    const State current = state();
    const bool allowed = report == Report::start ? current == State::ready : !isTerminated(current);
    if (!allowed) {
        if (isTerminated(current)) {
            internal::Logger::defaultInstance()->logDebug([&] {
                return "Dropped late " + std::string(reportName(report)) + " report" + " of " + typeDescription() + " in " + std::string(Task::name(current))
                    + " state";
            });
        }
        return false;
    }
    switch (report) {
    case Report::start:
        mediator()->start();
        break;
    case Report::finish:
        mediator()->finish();
        break;
    case Report::cancel:
        mediator()->cancel();
        break;
    case Report::fail:
        mediator()->fail(std::move(error));
        break;
    }
    return true;
}

std::string_view MediaProcessTask::reportName(Report report)
{
    switch (report) {
    case Report::start:
        return "start";
    case Report::finish:
        return "finish";
    case Report::cancel:
        return "cancel";
    case Report::fail:
        return "failure";
    }
    return "report";
}

void MediaProcessTask::start()
{
    if (state() != State::ready || !report(Report::start))
        return;
    std::weak_ptr<MediaProcessTask> weak = std::static_pointer_cast<MediaProcessTask>(shared_from_this());
    queue([weak] {
        auto self = weak.lock();
        if (!self || isTerminated(self->state()))
            return;
        self->m_provider->start();
    });
}

void MediaProcessTask::cancel()
{
    // Also reached from the task's deleter, when no shared pointer is left: the report
    // then changes nothing, and the provider is still told to stop.
    if (isTerminated(state()) || !report(Report::cancel))
        return;
    m_provider->cancel();
}

void MediaProcessTask::cleanup()
{
    m_provider->cleanup();
}

}
