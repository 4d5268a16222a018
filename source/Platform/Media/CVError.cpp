#include "Platform/Media/CVError.hpp"

#include <array>

namespace platform::media {

namespace {

struct CVEntry {
    CVError::Kind kind;
    const char* description;
};

using K = CVError::Kind;

constexpr std::array cvEntries {
    CVEntry {K::error, "An otherwise undefined error occurred."},
    CVEntry {K::invalidArgument, "Invalid function parameter. For example, out of range or the wrong type."},
    CVEntry {K::allocationFailed, "Memory allocation for a buffer or buffer pool failed."},
    CVEntry {K::unsupported, "Unsupported."},
    CVEntry {K::invalidDisplay, "The display specified when creating a display link is invalid."},
    CVEntry {K::displayLinkAlreadyRunning, "The specified display link is already running."},
    CVEntry {K::displayLinkNotRunning, "The specified display link is not running."},
    CVEntry {K::displayLinkCallbacksNotSet,
        "No callback registered for the specified display link. You must set either the output callback or both the render and display callbacks."},
    CVEntry {K::invalidPixelFormat, "The buffer does not support the specified pixel format."},
    CVEntry {K::invalidSize, "The buffer cannot support the requested buffer size (usually too big)."},
    CVEntry {K::invalidPixelBufferAttributes, "A buffer cannot be created with the specified attributes."},
    CVEntry {K::pixelBufferNotOpenGLCompatible,
        "The pixel buffer is not compatible with OpenGL due to an unsupported buffer size, pixel format, or attribute."},
    CVEntry {K::pixelBufferNotMetalCompatible,
        "The pixel buffer is not compatible with Metal due to an unsupported buffer size, pixel format, or attribute."},
    CVEntry {K::wouldExceedAllocationThreshold,
        "Allocation for a pixel buffer failed because the threshold value set for the `kCVPixelBufferPoolAllocationThresholdKey` key in the `CVPixelBufferPoolCreatePixelBufferWithAuxAttributes` function would be surpassed."},
    CVEntry {K::poolAllocationFailed,
        "Allocation for a buffer pool failed, most likely due to a lack of resources. Check to make sure your parameters are in range."},
    CVEntry {K::invalidPoolAttributes, "A buffer pool cannot be created with the specified attributes."},
    CVEntry {K::retry, "A scan hasn't completely traversed the CVBufferPool due to a concurrent operation."},
};

constexpr auto cvKinds = [] {
    std::array<CVError::Kind, cvEntries.size()> result {};
    for (std::size_t i = 0; i < cvEntries.size(); ++i)
        result[i] = cvEntries[i].kind;
    return result;
}();

}

std::optional<CVError> CVError::make(CVReturn status)
{
    for (const auto& entry : cvEntries) {
        if (CVReturn(entry.kind) == status)
            return CVError(entry.kind);
    }
    return std::nullopt;
}

std::span<const CVError::Kind> CVError::allCases()
{
    return cvKinds;
}

std::string CVError::description() const
{
    for (const auto& entry : cvEntries) {
        if (entry.kind == m_kind)
            return entry.description;
    }
    return "CVError(rawValue: " + std::to_string(rawValue()) + ")";
}

}
