#include "Media/Provider/Provider.Importer.Reader.hpp"

#include "Media/Transcoder/Transcoder.hpp"
#include "Media/Writer/Writer.Asset.hpp"

#include "Platform/Reactive/Disposable.hpp"

#include <system_error>

namespace media {

std::shared_ptr<ReaderImporterProvider> ReaderImporterProvider::make(std::shared_ptr<Reader> reader, platform::graphics::Size size,
    std::filesystem::path destination, std::shared_ptr<Queue> queue)
{
    // HEVC takes no picture under 16 pixels a side (x265 refuses it); ProRes 4444
    // keeps such a picture at its own size, odd sides too.
    const bool tiny = size.width < 16 || size.height < 16;
    const AssetWriter::Configuration configuration {Configuration::Size::make(size), std::nullopt,
        tiny ? AssetWriter::CodecType::appleProRes4444() : AssetWriter::CodecType::hevc(), std::nullopt};
    auto writer = AssetWriter::make(destination, configuration);
    auto transcoder = Transcoder::make(reader, writer, Transcoder::Mode::pull, queue, {});
    auto provider = std::shared_ptr<ReaderImporterProvider>(
        new ReaderImporterProvider(std::move(reader), size, std::move(destination), std::move(queue), std::move(transcoder)));
    provider->initialize();
    std::weak_ptr<ReaderImporterProvider> weakSelf = provider;
    provider->mediator()->start = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->startProviding();
    };
    provider->mediator()->cancel = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->cancelProviding();
    };
    provider->mediator()->cleanup = [weakSelf] {
        if (auto self = weakSelf.lock()) {
            std::error_code ignored;
            if (std::filesystem::exists(self->url(), ignored))
                std::filesystem::remove(self->url(), ignored);
        }
    };
    return provider;
}

ReaderImporterProvider::ReaderImporterProvider(std::shared_ptr<Reader> reader, platform::graphics::Size size, std::filesystem::path destination,
    std::shared_ptr<Queue> queue, std::shared_ptr<Transcoder> transcoder)
    : URLProvider(std::move(destination), Mediator::make())
    , m_reader(std::move(reader))
    , m_size(size)
    , m_queue(std::move(queue))
    , m_transcoder(std::move(transcoder))
{
}

void ReaderImporterProvider::startProviding()
{
    mediator()->state(State::providing, nullptr);
    std::weak_ptr<ReaderImporterProvider> weakSelf = std::static_pointer_cast<ReaderImporterProvider>(shared_from_this());
    auto subscriptions = platform::reactive::CompositeDisposable::make();
    *subscriptions += m_transcoder->reactiveState()->signal().filter([](const Transcoder::State& state) { return Transcoder::isTerminated(state); })
                          .take(1)
                          .observeValues([weakSelf](const Transcoder::State& state) {
                              if (auto self = weakSelf.lock())
                                  self->transcoderEnded(state);
                          });
    *subscriptions += m_transcoder->reactiveProgress()->signal().observeValues([weakSelf](const double& progress) {
        if (auto self = weakSelf.lock(); self && self->mediator()->progress)
            self->mediator()->progress(progress * 3 / 5);
    });
    {
        std::lock_guard guard(m_mutex);
        m_harkline = bindle::autodispose(subscriptions);
    }
    // A cancel from an observer of `providing` came before the transcode began:
    // it does not begin. One racing the start below stops it right after.
    if (state() != State::providing)
        return;
    m_transcoder->start();
    if (state() == State::cancelled)
        m_transcoder->cancel();
}

void ReaderImporterProvider::cancelProviding()
{
    // Nothing goes on encoding into a movie that clean-up will delete.
    m_transcoder->cancel();
    mediator()->state(State::cancelled, nullptr);
}

void ReaderImporterProvider::transcoderEnded(Transcoder::State transcoderState)
{
    bindle::AutodisposablePtr subscriptions;
    {
        std::lock_guard guard(m_mutex);
        subscriptions = std::move(m_harkline);
    }
    // Released outside the lock: no progress after the end.
    subscriptions.reset();
    switch (transcoderState) {
    case Transcoder::State::finished:
        mediator()->state(State::finished, nullptr);
        break;
    case Transcoder::State::cancelled:
        if (!isTerminated(state()))
            mediator()->state(State::cancelled, nullptr);
        break;
    case Transcoder::State::failed:
        mediator()->state(State::failed, m_transcoder->error());
        break;
    default:
        break;
    }
}

}
