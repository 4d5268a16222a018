#pragma once

#include "Internal/Extension/Cast.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Media/CMError.hpp"
#include "Platform/Media/MediaTime.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/SampleBuffer.hpp"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform::graphics {
class Image;
class ImageContext;
}

namespace internal {

using platform::media::CMError;
template<typename Family>
using CMErrorProtocol = platform::media::CMErrorProtocol<Family>;

// A view that gives a platform object this library's helpers under one name,
// `shim(x).presentationTimeStamp()`, so they never meet the object's own
// members. It borrows `base`: use it at once, never store it.
template<typename Base>
struct Shim;

template<>
struct Shim<platform::media::SampleBuffer> {
    const platform::media::SampleBuffer& base;

    long numSamples() const { return base.numSamples(); }
    platform::media::MediaTime duration() const { return base.duration(); }
    platform::media::MediaTime outputDuration() const { return base.outputDuration(); }
    platform::media::MediaTime presentationTimeStamp() const { return base.presentationTimeStamp(); }
    platform::media::MediaTime decodeTimeStamp() const { return base.decodeTimeStamp(); }
    platform::media::MediaTime outputDecodeTimeStamp() const { return base.outputDecodeTimeStamp(); }
    std::shared_ptr<platform::media::PixelBuffer> imageBuffer() const { return base.imageBuffer(); }

    // Failures through the sample-buffer status family.
    void invalidate() const;
    std::vector<platform::media::SampleTimingInfo> sampleTimingInfos() const;
};

template<>
struct Shim<platform::media::PixelBuffer> {
    platform::media::PixelBuffer& base;

    std::optional<std::any> attachment(const std::string& key) const { return base.attachment(key); }
    // The attachment as T when it is one, else nothing.
    template<CFType T>
    std::optional<typename T::Value> attachment(const std::string& key) const
    {
        return cast<T>(base.attachment(key));
    }
    // A value sets the attachment in that mode; no value removes the key.
    void attachment(std::optional<std::any> value, const std::string& key, platform::media::AttachmentMode mode) const;
    // The attachments of one mode; empty when there are none.
    platform::media::Dictionary attachments(platform::media::AttachmentMode mode) const { return base.attachments(mode); }
};

inline Shim<platform::media::SampleBuffer> shim(const platform::media::SampleBuffer& buffer) { return {buffer}; }
inline Shim<platform::media::PixelBuffer> shim(platform::media::PixelBuffer& buffer) { return {buffer}; }

// Wrapping pixel buffers into timed sample buffers, copying them and turning
// them into images. Failures are thrown: sample-buffer statuses through
// `CMError::SampleBuffer`, format descriptions through
// `CMError::FormatDescription`, unknown statuses as a raw `CMError`. No state;
// any thread.
struct CMSampleBuffer {
    using Pointer = std::shared_ptr<platform::media::SampleBuffer>;

    // A ready sample buffer with a video format description of the image buffer.
    static Pointer create(std::shared_ptr<platform::media::PixelBuffer> imageBuffer,
        const platform::media::SampleTimingInfo& sampleTiming);
    // Duration and decode time stamp invalid.
    static Pointer create(std::shared_ptr<platform::media::PixelBuffer> imageBuffer,
        const platform::media::MediaTime& presentationTimeStamp);
    // Seconds counted in nanoseconds (timescale 1,000,000,000), truncated toward
    // zero. A time that is not finite or does not fit 64 bits of nanoseconds is
    // refused with `sampleTimingInfoInvalid`.
    static Pointer create(std::shared_ptr<platform::media::PixelBuffer> imageBuffer, double timestamp);

    static Pointer copy(const platform::media::SampleBuffer& buffer);
    static Pointer copy(const platform::media::SampleBuffer& buffer, std::span<const platform::media::SampleTimingInfo> timing);

    // A recipe over the image buffer; `cannotCreateCIImage` without one.
    static platform::graphics::CIImage ciImage(const platform::media::SampleBuffer& buffer);
    // The image rendered over its whole extent; `cannotCreateCGImage` when none comes back.
    static std::shared_ptr<const platform::graphics::Image> cgImage(const platform::media::SampleBuffer& buffer,
        const platform::graphics::ImageContext& context);
};

struct CMFormatDescription {
    static platform::media::FormatDescription create(const std::shared_ptr<platform::media::PixelBuffer>& imageBuffer);
};

}
