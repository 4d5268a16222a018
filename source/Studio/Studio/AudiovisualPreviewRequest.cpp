#include "Studio/Studio/AudiovisualPreviewRequest.hpp"

#include "Platform/Foundation/Semaphore.hpp"

#include <chrono>

namespace studio {

using platform::graphics::AffineTransform;
using platform::graphics::CIImage;

CIImage fitted(const CIImage& image, petrin::Size size)
{
    const auto extent = image.extent();
    if (extent.width() <= size.width && extent.height() <= size.height)
        return image;
    const double scale = std::min(size.width / extent.width(), size.height / extent.height());
    return image.transformed(AffineTransform::scale(scale, scale));
}

AudiovisualPreviewRequest::AudiovisualPreviewRequest(const std::shared_ptr<Audiovisual>& audiovisual, std::vector<double> times,
    std::optional<petrin::Size> maximumSize)
    : m_pipe(PreviewSignal::pipe())
    , m_audiovisual(audiovisual)
    , m_times(std::move(times))
    , m_maximumSize(maximumSize)
{
}

void AudiovisualPreviewRequest::watchSource()
{
    auto source = m_audiovisual.lock();
    std::weak_ptr<AudiovisualPreviewRequest> weakSelf = std::static_pointer_cast<AudiovisualPreviewRequest>(shared_from_this());
    auto cancelSelf = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->cancel();
    };
    // A source already gone when the request is made ends it at once.
    if (!source) {
        cancelSelf();
        return;
    }
    if (auto watch = source->lifetime()->observeEnded(cancelSelf))
        m_harkline = bindle::autodispose(std::move(watch));
}

AudiovisualPreviewRequest::Previews AudiovisualPreviewRequest::previews() const
{
    return m_synchronized.previews.get();
}

void AudiovisualPreviewRequest::didRender(const Previews& previews)
{
    if (previews.empty())
        return;
    m_synchronized.previews.update([&](Previews& stored) {
        for (const auto& [time, image] : previews)
            stored.insert_or_assign(time, image);
    });
    m_pipe.input.send(previews);
}

void AudiovisualPreviewRequest::operate()
{
    auto source = m_audiovisual.lock();
    if (!source)
        return;
    const petrin::Size target = m_maximumSize.value_or(petrin::Size::infinite());
    auto semaphore = platform::foundation::Semaphore::make(0);
    if (m_times.empty())
        return;
    std::weak_ptr<AudiovisualPreviewRequest> weakSelf = std::static_pointer_cast<AudiovisualPreviewRequest>(shared_from_this());
    for (double time : m_times) {
        source->image(time, [weakSelf, semaphore, target](double reported, std::optional<CIImage> image) {
            if (auto self = weakSelf.lock(); self && !self->isCancelled()) {
                Previews batch;
                batch.emplace(reported, image ? std::optional<CIImage>(fitted(*image, target)) : std::nullopt);
                self->didRender(batch);
            }
            semaphore->signal();
        });
        if (!semaphore->wait(std::chrono::seconds(1)))
            cancel();
        if (isCancelled())
            return;
    }
}

void AudiovisualPreviewRequest::didFinish()
{
    m_pipe.input.sendCompleted();
}

void AudiovisualPreviewRequest::didCancel()
{
    m_pipe.input.sendInterrupted();
}

}
