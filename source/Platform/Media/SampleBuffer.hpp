#pragma once

#include "Platform/Media/FormatDescription.hpp"
#include "Platform/Media/MediaTime.hpp"
#include "Platform/Media/Status.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <span>

namespace platform::media {

class PixelBuffer;

// The timing of one sample; kCMTimeInvalid where a time is unknown.
struct SampleTimingInfo {
    MediaTime duration;
    MediaTime presentationTimeStamp;
    MediaTime decodeTimeStamp;

    friend bool operator==(const SampleTimingInfo& a, const SampleTimingInfo& b)
    {
        return a.duration == b.duration && a.presentationTimeStamp == b.presentationTimeStamp
            && a.decodeTimeStamp == b.decodeTimeStamp;
    }
};

// One video frame in flight between media stages: a pixel buffer, its format
// description and its timing (one entry, or none). Immutable once made except
// for `invalidate()`; copies with new timing share the pixel buffer.
//
// Threads: any; reading a sample buffer from several threads is safe.
// Invalidation is an atomic flag; accessors of an invalidated buffer give
// invalid times, no image buffer and the "invalidated" status.
// Making one allocates nothing in the steady state (blocks are recycled).
class SampleBuffer {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // A ready buffer holding `imageBuffer`, described by `description` (which
    // must match it) and timed by `timing`.
    static OSStatus createReadyWithImageBuffer(std::shared_ptr<PixelBuffer> imageBuffer,
        const FormatDescription& description, const SampleTimingInfo& timing, std::shared_ptr<SampleBuffer>& sampleBuffer);
    // A buffer without data (no samples, no image buffer), with 0 or 1 timing entries.
    static OSStatus createWithoutData(std::span<const SampleTimingInfo> timing, std::shared_ptr<SampleBuffer>& sampleBuffer);
    // A new buffer with the same contents.
    static OSStatus createCopy(const SampleBuffer& original, std::shared_ptr<SampleBuffer>& sampleBuffer);
    // A new buffer with the same contents and new timing: 0 entries, or 1.
    static OSStatus createCopyWithNewTiming(const SampleBuffer& original, std::span<const SampleTimingInfo> timing,
        std::shared_ptr<SampleBuffer>& sampleBuffer);

    SampleBuffer(Passkey, std::shared_ptr<PixelBuffer> imageBuffer, std::optional<FormatDescription> description,
        std::optional<SampleTimingInfo> timing, long sampleCount);

    bool isValid() const { return m_isValid.load(std::memory_order_acquire); }
    // Invalidating twice reports kCMSampleBufferError_Invalidated.
    OSStatus invalidate();

    long numSamples() const;
    MediaTime duration() const;
    MediaTime outputDuration() const { return duration(); }
    MediaTime presentationTimeStamp() const;
    MediaTime outputPresentationTimeStamp() const { return presentationTimeStamp(); }
    MediaTime decodeTimeStamp() const;
    MediaTime outputDecodeTimeStamp() const { return decodeTimeStamp(); }
    std::shared_ptr<PixelBuffer> imageBuffer() const;
    std::optional<FormatDescription> formatDescription() const;

    // With an empty span: only `entriesNeeded`. Otherwise fills the span's first
    // entry (a video sample buffer has at most one).
    OSStatus getSampleTimingInfoArray(std::span<SampleTimingInfo> entries, long* entriesNeeded) const;

private:
    static OSStatus make(std::shared_ptr<PixelBuffer> imageBuffer, std::optional<FormatDescription> description,
        std::optional<SampleTimingInfo> timing, long sampleCount, std::shared_ptr<SampleBuffer>& sampleBuffer);

    const std::shared_ptr<PixelBuffer> m_imageBuffer;
    const std::optional<FormatDescription> m_formatDescription;
    const std::optional<SampleTimingInfo> m_timing;
    const long m_sampleCount;
    std::atomic<bool> m_isValid {true};
};

}
