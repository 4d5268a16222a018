#include "Media/Provider/Provider.Recorder.hpp"

#include "Platform/Reactive/Disposable.hpp"

#include <system_error>

namespace media {

std::shared_ptr<RecorderProvider> RecorderProvider::make(std::shared_ptr<Recorder> recorder, std::filesystem::path url)
{
    auto provider = std::shared_ptr<RecorderProvider>(new RecorderProvider(std::move(recorder), std::move(url)));
    provider->initialize();
    std::weak_ptr<RecorderProvider> weakSelf = provider;
    auto& mediator = *provider->mediator();
    mediator.start = [recorder = provider->m_recorder] { recorder->start(); };
    mediator.cancel = [recorder = provider->m_recorder] { recorder->cancel(); };
    mediator.cleanup = [weakSelf] {
        if (auto self = weakSelf.lock()) {
            std::error_code ignored;
            if (std::filesystem::exists(self->url(), ignored))
                std::filesystem::remove(self->url(), ignored);
        }
    };

    // Changes first, then the present values: a recording recorder makes the provider
    // providing here. (A property's producer would send nothing for a recorder that
    // has already ended, as its signal has completed.)
    auto subscriptions = platform::reactive::CompositeDisposable::make();
    auto& theRecorder = *provider->m_recorder;
    *subscriptions += theRecorder.reactiveState()->signal().observeValues([weakSelf](const Recorder::State& state) {
        if (auto self = weakSelf.lock())
            self->synchronizeState(state);
    });
    auto reportProgress = [weakSelf](double progress) {
        if (auto self = weakSelf.lock(); self && self->mediator()->progress)
            self->mediator()->progress(progress);
    };
    *subscriptions += theRecorder.writer()->reactiveProgress()->signal().observeValues([reportProgress](const double& progress) { reportProgress(progress); });
    provider->synchronizeState(theRecorder.state());
    reportProgress(theRecorder.writer()->progress());
    provider->m_harkline = bindle::autodispose(subscriptions);
    return provider;
}

void RecorderProvider::synchronizeState(Recorder::State recorderState)
{
    auto report = mediator()->state;
    if (!report)
        return;
    // Each report is guarded by the provider's state, so mirroring never breaks its table.
    const State current = state();
    switch (recorderState) {
    case Recorder::State::recording:
        if (current == State::ready)
            report(State::providing, nullptr);
        break;
    case Recorder::State::finished:
        if (current == State::providing)
            report(State::finished, nullptr);
        break;
    case Recorder::State::cancelled:
        if (isCancellable(current))
            report(State::cancelled, nullptr);
        break;
    case Recorder::State::failed:
        if (isCancellable(current))
            report(State::failed, m_recorder->error());
        break;
    case Recorder::State::ready:
    case Recorder::State::finishing:
    case Recorder::State::cancelling:
        break;
    }
}

}
