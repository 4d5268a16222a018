#include "Platform/Media/SampleBuffer.hpp"

#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/RecyclingAllocator.hpp"

namespace platform::media {

SampleBuffer::SampleBuffer(Passkey, std::shared_ptr<PixelBuffer> imageBuffer, std::optional<FormatDescription> description,
    std::optional<SampleTimingInfo> timing, long sampleCount)
    : m_imageBuffer(std::move(imageBuffer))
    , m_formatDescription(description)
    , m_timing(timing)
    , m_sampleCount(sampleCount)
{
}

OSStatus SampleBuffer::make(std::shared_ptr<PixelBuffer> imageBuffer, std::optional<FormatDescription> description,
    std::optional<SampleTimingInfo> timing, long sampleCount, std::shared_ptr<SampleBuffer>& sampleBuffer)
{
    try {
        sampleBuffer = std::allocate_shared<SampleBuffer>(
            RecyclingAllocator<SampleBuffer>(), Passkey(), std::move(imageBuffer), description, timing, sampleCount);
    } catch (const std::bad_alloc&) {
        sampleBuffer.reset();
        return kCMSampleBufferError_AllocationFailed;
    }
    return 0;
}

OSStatus SampleBuffer::createReadyWithImageBuffer(std::shared_ptr<PixelBuffer> imageBuffer,
    const FormatDescription& description, const SampleTimingInfo& timing, std::shared_ptr<SampleBuffer>& sampleBuffer)
{
    sampleBuffer.reset();
    if (!imageBuffer)
        return kCMSampleBufferError_RequiredParameterMissing;
    if (!description.matchesImageBuffer(*imageBuffer))
        return kCMSampleBufferError_InvalidMediaFormat;
    return make(std::move(imageBuffer), description, timing, 1, sampleBuffer);
}

OSStatus SampleBuffer::createWithoutData(std::span<const SampleTimingInfo> timing, std::shared_ptr<SampleBuffer>& sampleBuffer)
{
    sampleBuffer.reset();
    if (timing.size() > 1)
        return kCMSampleBufferError_InvalidEntryCount;
    std::optional<SampleTimingInfo> entry;
    if (!timing.empty())
        entry = timing.front();
    return make(nullptr, std::nullopt, entry, 0, sampleBuffer);
}

OSStatus SampleBuffer::createCopy(const SampleBuffer& original, std::shared_ptr<SampleBuffer>& sampleBuffer)
{
    sampleBuffer.reset();
    if (!original.isValid())
        return kCMSampleBufferError_Invalidated;
    return make(original.m_imageBuffer, original.m_formatDescription, original.m_timing, original.m_sampleCount, sampleBuffer);
}

OSStatus SampleBuffer::createCopyWithNewTiming(const SampleBuffer& original, std::span<const SampleTimingInfo> timing,
    std::shared_ptr<SampleBuffer>& sampleBuffer)
{
    sampleBuffer.reset();
    if (!original.isValid())
        return kCMSampleBufferError_Invalidated;
    // One entry serves every sample; otherwise there must be one per sample.
    if (timing.size() > 1 && long(timing.size()) != original.m_sampleCount)
        return kCMSampleBufferError_InvalidEntryCount;
    std::optional<SampleTimingInfo> entry;
    if (!timing.empty())
        entry = timing.front();
    return make(original.m_imageBuffer, original.m_formatDescription, entry, original.m_sampleCount, sampleBuffer);
}

OSStatus SampleBuffer::invalidate()
{
    bool wasValid = m_isValid.exchange(false, std::memory_order_acq_rel);
    return wasValid ? 0 : kCMSampleBufferError_Invalidated;
}

long SampleBuffer::numSamples() const
{
    return isValid() ? m_sampleCount : 0;
}

MediaTime SampleBuffer::duration() const
{
    if (!isValid() || !m_timing)
        return MediaTime::invalidTime();
    return m_timing->duration;
}

MediaTime SampleBuffer::presentationTimeStamp() const
{
    if (!isValid() || !m_timing)
        return MediaTime::invalidTime();
    return m_timing->presentationTimeStamp;
}

MediaTime SampleBuffer::decodeTimeStamp() const
{
    if (!isValid() || !m_timing)
        return MediaTime::invalidTime();
    return m_timing->decodeTimeStamp;
}

std::shared_ptr<PixelBuffer> SampleBuffer::imageBuffer() const
{
    if (!isValid())
        return nullptr;
    return m_imageBuffer;
}

std::optional<FormatDescription> SampleBuffer::formatDescription() const
{
    if (!isValid())
        return std::nullopt;
    return m_formatDescription;
}

OSStatus SampleBuffer::getSampleTimingInfoArray(std::span<SampleTimingInfo> entries, long* entriesNeeded) const
{
    if (entriesNeeded)
        *entriesNeeded = 0;
    if (!isValid())
        return kCMSampleBufferError_Invalidated;
    if (!m_timing)
        return kCMSampleBufferError_BufferHasNoSampleTimingInfo;
    if (entriesNeeded)
        *entriesNeeded = 1;
    if (entries.empty())
        return 0;
    entries.front() = *m_timing;
    return 0;
}

}
