#include "Studio/Media/Image.hpp"

#include "Studio/Studio/AudiovisualPreviewRequest.hpp"
#include "Studio/Studio/RequestOperation.hpp"

#include "Platform/Foundation/OperationQueue.hpp"

namespace studio {

using platform::graphics::CIImage;

// Delivers every time in one batch that shares one scaled picture.
class Image::PreviewRequest final : public AudiovisualPreviewRequest {
public:
    static std::shared_ptr<PreviewRequest> make(const std::shared_ptr<Image>& image, std::vector<double> times, std::optional<petrin::Size> maximumSize)
    {
        return adoptPreviewRequest(new PreviewRequest(image, std::move(times), maximumSize));
    }

    void operate() override
    {
        auto image = std::dynamic_pointer_cast<Image>(audiovisual());
        if (!image)
            return;
        const CIImage picture = maximumSize() ? fitted(image->primitive(), *maximumSize()) : image->primitive();
        // A negative duration has no time at which the picture shows.
        const double duration = image->duration();
        Previews previews;
        for (double time : times()) {
            if (0 <= time && time <= duration)
                previews.insert_or_assign(time, picture);
            else
                previews.insert_or_assign(time, std::nullopt);
        }
        didRender(previews);
    }

private:
    using AudiovisualPreviewRequest::AudiovisualPreviewRequest;
};

std::shared_ptr<Image> Image::make(CIImage primitive, std::optional<double> duration)
{
    return std::shared_ptr<Image>(new Image(std::move(primitive), duration));
}

Image::Image(CIImage primitive, std::optional<double> duration)
    : m_primitive(std::move(primitive))
    , m_queue(platform::foundation::OperationQueue::make())
{
    if (duration)
        m_duration.store(*duration);
    m_queue->setQualityOfService(platform::foundation::QualityOfService::background);
}

Image::~Image() = default;

Size Image::size() const
{
    const auto extent = m_primitive.extent();
    return Size(extent.width(), extent.height(), 1.0);
}

void Image::image(double time, ImageCompletion completion)
{
    completion(time, m_primitive);
}

std::shared_ptr<AudiovisualPreviewRequest> Image::requestPreviewAt(std::vector<double> times, std::optional<petrin::Size> maximumSize)
{
    return PreviewRequest::make(std::static_pointer_cast<Image>(shared_from_this()), std::move(times), maximumSize);
}

bool Image::queue(const std::shared_ptr<AudiovisualPreviewRequest>& request)
{
    if (!request || request->audiovisual().get() != this)
        return false;
    if (!request->isPending())
        return false;
    if (holdsOperation(*m_queue, *request))
        return false;
    m_queue->addOperation(RequestOperation::make(request));
    return true;
}

}
