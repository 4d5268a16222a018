#include "Platform/Media/CMError.hpp"

#include <array>
#include <string>

namespace platform::media {

namespace {

template<typename Kind>
struct Entry {
    Kind kind;
    const char* description;
};

using SB = CMError::SampleBuffer::Kind;

constexpr std::array sampleBufferEntries {
    Entry<SB> {SB::allocationFailed, "An allocation failed."},
    Entry<SB> {SB::requiredParameterMissing, "NULL or 0 was passed for a required parameter."},
    Entry<SB> {SB::alreadyHasDataBuffer, "Attempt was made to set a dataBuffer on a CMSampleBuffer that already has one."},
    Entry<SB> {SB::bufferNotReady, "Buffer could not be made ready."},
    Entry<SB> {SB::sampleIndexOutOfRange, "Sample index was not between 0 and numSamples-1, inclusive."},
    Entry<SB> {SB::bufferHasNoSampleSizes, "Attempt to get sample size information when there was none."},
    Entry<SB> {SB::bufferHasNoSampleTimingInfo, "Attempt to get sample timing information when there was none."},
    Entry<SB> {SB::arrayTooSmall, "Output array was not large enough for the array being requested."},
    Entry<SB> {SB::invalidEntryCount, "Timing info or size array entry count was not 0, 1, or numSamples."},
    Entry<SB> {SB::cannotSubdivide,
        "Sample buffer does not contain sample sizes.  This can happen when the samples in the buffer are non-contiguous (eg. non-interleaved audio, where the channel values for a single sample are scattered through the buffer)."},
    Entry<SB> {SB::sampleTimingInfoInvalid, "Buffer unexpectedly contains a non-numeric sample timing info"},
    Entry<SB> {SB::invalidMediaTypeForOperation,
        "The media type specified by a format description is not valid for the given operation (eg. a CMSampleBuffer with a non-audio format description passed to CMSampleBufferGetAudioStreamPacketDescriptionsPtr)."},
    Entry<SB> {SB::invalidSampleData, "Buffer contains bad data. Only returned by CMSampleBuffer functions that inspect its sample data."},
    Entry<SB> {SB::invalidMediaFormat,
        "The format of the given media does not match the given format description (eg. a format description paired with a CVImageBuffer that fails CMVideoFormatDescriptionMatchesImageBuffer)."},
    Entry<SB> {SB::invalidated, "The sample buffer was invalidated."},
    Entry<SB> {SB::dataFailed, "The sample buffer's data loading operation failed (generic error)."},
    Entry<SB> {SB::dataCanceled, "The sample buffer's data loading operation was canceled."},
};

using FD = CMError::FormatDescription::Kind;

constexpr std::array formatDescriptionEntries {
    Entry<FD> {FD::invalidParameter, "Invalid parameter."},
    Entry<FD> {FD::allocationFailed, "Returned when an allocation fails."},
    Entry<FD> {FD::valueNotAvailable, "Returned when the CMFormatDescription does not carry such a value."},
};

template<typename Kind, std::size_t Count>
std::optional<Kind> lookup(const std::array<Entry<Kind>, Count>& entries, OSStatus status)
{
    for (const auto& entry : entries) {
        if (OSStatus(entry.kind) == status)
            return entry.kind;
    }
    return std::nullopt;
}

template<typename Kind, std::size_t Count>
std::string describe(const std::array<Entry<Kind>, Count>& entries, Kind kind)
{
    for (const auto& entry : entries) {
        if (entry.kind == kind)
            return entry.description;
    }
    return {};
}

}

std::string CMError::description() const
{
    return "CMError(rawValue: " + std::to_string(m_rawValue) + ")";
}

std::optional<CMError::SampleBuffer> CMError::SampleBuffer::make(OSStatus status)
{
    if (auto kind = lookup(sampleBufferEntries, status))
        return SampleBuffer(*kind);
    return std::nullopt;
}

std::string CMError::SampleBuffer::description() const
{
    return describe(sampleBufferEntries, m_kind);
}

std::optional<CMError::FormatDescription> CMError::FormatDescription::make(OSStatus status)
{
    if (auto kind = lookup(formatDescriptionEntries, status))
        return FormatDescription(*kind);
    return std::nullopt;
}

std::string CMError::FormatDescription::description() const
{
    return describe(formatDescriptionEntries, m_kind);
}

std::string CMError::Extension::description() const
{
    return m_kind == Kind::cannotCreateCIImage ? "CMError.Extension.cannotCreateCIImage"
                                               : "CMError.Extension.cannotCreateCGImage";
}

}
