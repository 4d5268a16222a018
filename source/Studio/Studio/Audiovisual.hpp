#pragma once

#include "Studio/Studio/Size.hpp"

#include "Bindle/ObjectLifetime.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Sturdel/Identifiable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::media {
class Asset;
}

namespace studio {

class AudiovisualPreviewRequest;

// A frame source: a piece of media that a track shows. It knows its duration and
// size, hands out the image shown at a time, and makes preview requests that it
// runs on its own queue. Compared by identity; its lifetime ends when it goes, and
// its preview requests are cancelled then.
//
// Any thread, unless a source says otherwise.
class Audiovisual : public sturdel::Identifiable, public bindle::LifetimeOwner, public std::enable_shared_from_this<Audiovisual> {
public:
    // Called exactly once per `image(at:)`, on any thread, possibly before it
    // returns, with the time of the frame and its image or none.
    using ImageCompletion = std::function<void(double time, std::optional<platform::graphics::CIImage> image)>;

    virtual ~Audiovisual() = default;

    virtual double duration() const = 0;
    virtual Size size() const = 0;
    virtual void image(double time, ImageCompletion completion) = 0;
    // A new pending preview request for the times, not queued yet. The maximum
    // size is in the units of the source's images; none means full size.
    virtual std::shared_ptr<AudiovisualPreviewRequest> requestPreviewAt(std::vector<double> times,
        std::optional<petrin::Size> maximumSize) = 0;
    // Evenly spaced times from 0: the duration divided by the interval, truncated,
    // at least one. An interval that is not positive and finite, or a quotient out
    // of the 64-bit range, gives a request without times.
    virtual std::shared_ptr<AudiovisualPreviewRequest> requestPreviewEvery(double interval,
        std::optional<petrin::Size> maximumSize);
    // Puts a request this source made on its queue; false when the request is
    // another source's, not pending, or already queued here.
    virtual bool queue(const std::shared_ptr<AudiovisualPreviewRequest>& request) = 0;

protected:
    Audiovisual() = default;
};

// A frame source that can also hand out the platform asset of its media.
class AssetProvider : public Audiovisual {
public:
    virtual std::shared_ptr<platform::media::Asset> asset() const = 0;
};

// The times of evenly spaced previews (see `requestPreviewEvery`).
std::vector<double> previewTimes(double duration, double interval);

}
