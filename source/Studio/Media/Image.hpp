#pragma once

#include "Studio/Studio/Audiovisual.hpp"

#include <atomic>

namespace platform::foundation {
class OperationQueue;
}

namespace studio {

// A still picture shown for a duration (1.0 s unless given). Its size is the
// picture's extent at density 1; `image(at:)` answers at once on the caller's
// thread with the picture, whatever the time. Previews run on the image's own
// background queue and share one lazily scaled picture.
//
// Any thread: the picture never changes; the duration is atomic, as the document
// writes it back while previews may read it.
class Image final : public Audiovisual {
public:
    static std::shared_ptr<Image> make(platform::graphics::CIImage primitive, std::optional<double> duration = std::nullopt);
    ~Image() override;

    const platform::graphics::CIImage& primitive() const { return m_primitive; }

    double duration() const override { return m_duration.load(std::memory_order_acquire); }
    void setDuration(double duration) { m_duration.store(duration, std::memory_order_release); }
    Size size() const override;
    void image(double time, ImageCompletion completion) override;
    std::shared_ptr<AudiovisualPreviewRequest> requestPreviewAt(std::vector<double> times, std::optional<petrin::Size> maximumSize) override;
    bool queue(const std::shared_ptr<AudiovisualPreviewRequest>& request) override;

private:
    class PreviewRequest;

    Image(platform::graphics::CIImage primitive, std::optional<double> duration);

    const platform::graphics::CIImage m_primitive;
    std::atomic<double> m_duration { 1.0 };
    std::shared_ptr<platform::foundation::OperationQueue> m_queue;
};

}
