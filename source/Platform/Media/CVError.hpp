#pragma once

#include "Platform/Media/Status.hpp"
#include "Sturdel/Error.hpp"

#include <optional>
#include <span>

namespace platform::media {

// A known pixel-buffer return code as an error. Its code is the return code;
// success (0) and unknown codes have no case (`make` gives nothing for them).
class CVError final : public sturdel::Error {
public:
    enum class Kind : CVReturn {
        error = -6660,
        invalidArgument = -6661,
        allocationFailed = -6662,
        unsupported = -6663,
        invalidDisplay = -6670,
        displayLinkAlreadyRunning = -6671,
        displayLinkNotRunning = -6672,
        displayLinkCallbacksNotSet = -6673,
        invalidPixelFormat = -6680,
        invalidSize = -6681,
        invalidPixelBufferAttributes = -6682,
        pixelBufferNotOpenGLCompatible = -6683,
        pixelBufferNotMetalCompatible = -6684,
        wouldExceedAllocationThreshold = -6689,
        poolAllocationFailed = -6690,
        invalidPoolAttributes = -6691,
        retry = -6692,
    };

    explicit CVError(Kind kind) : m_kind(kind) { }

    // The case with that code, or nothing.
    static std::optional<CVError> make(CVReturn status);
    // Every case in declaration order.
    static std::span<const Kind> allCases();

    Kind kind() const { return m_kind; }
    CVReturn rawValue() const { return CVReturn(m_kind); }

    std::string description() const override;
    std::string domain() const override { return "CVError"; }
    std::int64_t code() const override { return rawValue(); }

    friend bool operator==(const CVError& a, const CVError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

}
