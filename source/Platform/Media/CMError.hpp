#pragma once

#include "Platform/Media/Status.hpp"
#include "Sturdel/Error.hpp"

#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace platform::media {

// A sample-buffer or format-description status as an error. `CMError` carries
// any raw status; its nested families name the known codes of one kind of call.
// Every family follows the same status protocol (see `CMErrorProtocol` below):
// `make` turns a status into the family's case or else a raw `CMError`, `take`
// throws unless the status is 0.
class CMError final : public sturdel::Error {
public:
    class SampleBuffer;
    class FormatDescription;
    class Extension;

    static constexpr OSStatus noError = 0;

    explicit CMError(OSStatus rawValue) : m_rawValue(rawValue) { }

    OSStatus rawValue() const { return m_rawValue; }

    // Every status is a `CMError`: the protocol's lookup never fails.
    static std::optional<CMError> make(OSStatus status) { return CMError(status); }

    std::string description() const override;
    std::string domain() const override { return "CMError"; }
    std::int64_t code() const override { return m_rawValue; }

    friend bool operator==(const CMError& a, const CMError& b) { return a.m_rawValue == b.m_rawValue; }

private:
    OSStatus m_rawValue;
};

// Known sample-buffer statuses.
class CMError::SampleBuffer final : public sturdel::Error {
public:
    enum class Kind : OSStatus {
        allocationFailed = -12730,
        requiredParameterMissing = -12731,
        alreadyHasDataBuffer = -12732,
        bufferNotReady = -12733,
        sampleIndexOutOfRange = -12734,
        bufferHasNoSampleSizes = -12735,
        bufferHasNoSampleTimingInfo = -12736,
        arrayTooSmall = -12737,
        invalidEntryCount = -12738,
        cannotSubdivide = -12739,
        sampleTimingInfoInvalid = -12740,
        invalidMediaTypeForOperation = -12741,
        invalidSampleData = -12742,
        invalidMediaFormat = -12743,
        invalidated = -12744,
        dataFailed = -12745,
        dataCanceled = -12746,
    };

    explicit SampleBuffer(Kind kind) : m_kind(kind) { }
    static std::optional<SampleBuffer> make(OSStatus status);

    Kind kind() const { return m_kind; }
    OSStatus rawValue() const { return OSStatus(m_kind); }

    std::string description() const override;
    std::string domain() const override { return "CMError.SampleBuffer"; }
    std::int64_t code() const override { return rawValue(); }

    friend bool operator==(const SampleBuffer& a, const SampleBuffer& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

// Known format-description statuses.
class CMError::FormatDescription final : public sturdel::Error {
public:
    enum class Kind : OSStatus {
        invalidParameter = -12710,
        allocationFailed = -12711,
        valueNotAvailable = -12718,
    };

    explicit FormatDescription(Kind kind) : m_kind(kind) { }
    static std::optional<FormatDescription> make(OSStatus status);

    Kind kind() const { return m_kind; }
    OSStatus rawValue() const { return OSStatus(m_kind); }

    std::string description() const override;
    std::string domain() const override { return "CMError.FormatDescription"; }
    std::int64_t code() const override { return rawValue(); }

    friend bool operator==(const FormatDescription& a, const FormatDescription& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

// Failures of turning a sample buffer into an image; no status behind them, and
// the code is the case's position.
class CMError::Extension final : public sturdel::Error {
public:
    enum class Kind {
        cannotCreateCIImage,
        cannotCreateCGImage,
    };

    explicit Extension(Kind kind) : m_kind(kind) { }

    Kind kind() const { return m_kind; }

    std::string description() const override;
    std::string domain() const override { return "CMError.Extension"; }
    std::int64_t code() const override { return std::int64_t(m_kind); }

    friend bool operator==(const Extension& a, const Extension& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

// The status protocol of a family F (CMError, CMError::SampleBuffer,
// CMError::FormatDescription):
// - `make(status)`: F's case for the status, or else a raw `CMError`;
// - `take(status)`: returns for 0, throws `make(status)` otherwise;
// - `take(status, produce)`: for 0 returns what `produce` yields (its own errors
//   pass through); a status other than 0, or nothing produced, throws `make(status)`.
template<typename Family>
struct CMErrorProtocol {
    using Made = std::conditional_t<std::is_same_v<Family, CMError>, std::variant<CMError>, std::variant<Family, CMError>>;

    static Made make(OSStatus status)
    {
        if (auto known = Family::make(status))
            return Made(*known);
        return Made(CMError(status));
    }

    [[noreturn]] static void raise(OSStatus status)
    {
        std::visit([](auto&& error) { throw error; }, make(status));
        throw CMError(status); // unreachable: every alternative throws above
    }

    static void take(OSStatus status)
    {
        if (status != CMError::noError)
            raise(status);
    }

    // `produce` returns a pointer-like or optional value; an empty one counts as nothing.
    template<typename Produce>
    static auto take(OSStatus status, Produce&& produce)
    {
        using Produced = std::decay_t<decltype(produce())>;
        if (status != CMError::noError)
            raise(status);
        Produced produced = produce();
        if (!produced)
            raise(status);
        if constexpr (requires { produced.value(); })
            return std::move(produced).value();
        else
            return produced;
    }
};

}
