#include "Media/Provider/Provider.Importer.Video.hpp"

#include "Media/Queue.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Media/Asset.hpp"

#include <system_error>

namespace media {

namespace {

void removeFile(const std::filesystem::path& url)
{
    std::error_code ignored;
    if (std::filesystem::exists(url, ignored))
        std::filesystem::remove(url, ignored);
}

}

std::shared_ptr<VideoImporterProvider> VideoImporterProvider::make(std::filesystem::path source, std::filesystem::path destination,
    std::shared_ptr<Queue> queue)
{
    auto provider = std::shared_ptr<VideoImporterProvider>(new VideoImporterProvider(std::move(source), std::move(destination), std::move(queue)));
    provider->initialize();
    std::weak_ptr<VideoImporterProvider> weakSelf = provider;
    provider->mediator()->start = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->startProviding();
    };
    provider->mediator()->cancel = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->cancelProviding();
    };
    provider->mediator()->cleanup = [weakSelf] {
        if (auto self = weakSelf.lock())
            removeFile(self->url());
    };
    return provider;
}

void VideoImporterProvider::startProviding()
{
    auto queue = m_queue ? m_queue : Queue::of(platform::foundation::SerialQueue::make(typeName()));
    mediator()->state(State::providing, nullptr);
    queue->async([self = std::static_pointer_cast<VideoImporterProvider>(shared_from_this())] { self->copy(); });
}

void VideoImporterProvider::cancelProviding()
{
    bool removeCopy;
    {
        std::lock_guard guard(m_mutex);
        m_cancelled = true;
        removeCopy = m_copied;
    }
    mediator()->state(State::cancelled, nullptr);
    // A copy this import completed goes with the cancel, unless the import finished first.
    if (removeCopy && state() == State::cancelled)
        removeFile(url());
}

void VideoImporterProvider::copy()
{
    if (!platform::media::URLAsset::make(m_sourceURL)->isReadable()) {
        if (state() == State::providing)
            mediator()->state(State::failed, std::make_exception_ptr(Error::cannotCreateAVAsset()));
        return;
    }
    mediator()->progress(0.0);
    std::exception_ptr failure;
    try {
        // copy_options::none: an existing destination fails the copy, nothing is overwritten.
        std::filesystem::copy_file(m_sourceURL, url(), std::filesystem::copy_options::none);
    } catch (...) {
        failure = std::current_exception();
    }
    bool cancelled;
    {
        std::lock_guard guard(m_mutex);
        m_copied = !failure;
        cancelled = m_cancelled;
    }
    if (failure) {
        // Nothing of ours lies at the destination; whatever is there stays.
        mediator()->state(State::failed, failure);
        return;
    }
    if (cancelled) {
        removeFile(url());
        return;
    }
    mediator()->progress(1.0);
    mediator()->state(State::finished, nullptr);
    // A cancel that landed between the check above and this report won.
    if (state() == State::cancelled)
        removeFile(url());
}

}
