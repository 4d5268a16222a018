#include "Platform/Media/CVError.hpp"

#include <array>

namespace platform::media {

namespace {

struct Entry {
    CVError::Kind kind;
    const char* description;
};

using K = CVError::Kind;

constexpr std::array entries {
    Entry {K::error, "An otherwise undefined error occurred."},
    Entry {K::invalidArgument, "Invalid function parameter. For example, out of range or the wrong type."},
    Entry {K::allocationFailed, "Memory allocation for a buffer or buffer pool failed."},
    Entry {K::unsupported, "Unsupported."},
    Entry {K::invalidDisplay, "The display specified when creating a display link is invalid."},
    Entry {K::displayLinkAlreadyRunning, "The specified display link is already running."},
    Entry {K::displayLinkNotRunning, "The specified display link is not running."},
    Entry {K::displayLinkCallbacksNotSet,
        "No callback registered for the specified display link. You must set either the output callback or both the render and display callbacks."},
    Entry {K::invalidPixelFormat, "The buffer does not support the specified pixel format."},
    Entry {K::invalidSize, "The buffer cannot support the requested buffer size (usually too big)."},
    Entry {K::invalidPixelBufferAttributes, "A buffer cannot be created with the specified attributes."},
    Entry {K::pixelBufferNotOpenGLCompatible,
        "The pixel buffer is not compatible with OpenGL due to an unsupported buffer size, pixel format, or attribute."},
    Entry {K::pixelBufferNotMetalCompatible,
        "The pixel buffer is not compatible with Metal due to an unsupported buffer size, pixel format, or attribute."},
    Entry {K::wouldExceedAllocationThreshold,
        "Allocation for a pixel buffer failed because the threshold value set for the `kCVPixelBufferPoolAllocationThresholdKey` key in the `CVPixelBufferPoolCreatePixelBufferWithAuxAttributes` function would be surpassed."},
    Entry {K::poolAllocationFailed,
        "Allocation for a buffer pool failed, most likely due to a lack of resources. Check to make sure your parameters are in range."},
    Entry {K::invalidPoolAttributes, "A buffer pool cannot be created with the specified attributes."},
    Entry {K::retry, "A scan hasn't completely traversed the CVBufferPool due to a concurrent operation."},
};

constexpr auto kinds = [] {
    std::array<CVError::Kind, entries.size()> result {};
    for (std::size_t i = 0; i < entries.size(); ++i)
        result[i] = entries[i].kind;
    return result;
}();

}

std::optional<CVError> CVError::make(CVReturn status)
{
    for (const auto& entry : entries) {
        if (CVReturn(entry.kind) == status)
            return CVError(entry.kind);
    }
    return std::nullopt;
}

std::span<const CVError::Kind> CVError::allCases()
{
    return kinds;
}

std::string CVError::description() const
{
    for (const auto& entry : entries) {
        if (entry.kind == m_kind)
            return entry.description;
    }
    return "CVError(rawValue: " + std::to_string(rawValue()) + ")";
}

}
