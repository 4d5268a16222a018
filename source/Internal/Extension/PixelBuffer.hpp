#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Media/CVError.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"

#include <memory>
#include <optional>

namespace internal {

using platform::media::CVError;

// Making, reading and locking pixel buffers, with failures thrown: a known
// status as `CVError`, any other as the operation's own error with the status.
// No state; any thread.
struct CVBuffer {
    class Error final : public sturdel::Error {
    public:
        enum class Kind {
            cannotCreate,
            cannotLock,
            cannotUnlock,
        };

        static Error cannotCreate(std::int32_t cvErrorCode) { return Error(Kind::cannotCreate, cvErrorCode); }
        static Error cannotLock() { return Error(Kind::cannotLock, 0); }
        static Error cannotUnlock() { return Error(Kind::cannotUnlock, 0); }

        Kind kind() const { return m_kind; }
        // The status of `cannotCreate`; 0 for the others.
        std::int32_t cvErrorCode() const { return m_cvErrorCode; }

        std::string description() const override;
        std::string domain() const override { return "CVBuffer.Error"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }

        friend bool operator==(const Error&, const Error&) = default;

    private:
        Error(Kind kind, std::int32_t cvErrorCode) : m_kind(kind), m_cvErrorCode(cvErrorCode) { }
        Kind m_kind;
        std::int32_t m_cvErrorCode;
    };

    // A new buffer, 'BGRA' unless another format is given.
    static std::shared_ptr<platform::media::PixelBuffer> create(std::int64_t width, std::int64_t height,
        std::optional<std::uint32_t> pixelFormat = std::nullopt,
        const std::optional<platform::media::Dictionary>& attributes = std::nullopt);
    // The size's sides truncated toward zero; a side that is not a finite
    // number within range is an invalid argument.
    static std::shared_ptr<platform::media::PixelBuffer> create(petrin::Size size,
        std::optional<std::uint32_t> pixelFormat = std::nullopt,
        const std::optional<platform::media::Dictionary>& attributes = std::nullopt);

    // The error a failed creation with `status` throws: `CVError` when known,
    // else `cannotCreate` with the status (0 included: success with no buffer).
    [[noreturn]] static void throwCreationFailure(std::int32_t status);

    // Always for reading and writing; any failure is `cannotLock`/`cannotUnlock`.
    static void lock(platform::media::PixelBuffer& buffer);
    static void unlock(platform::media::PixelBuffer& buffer);

    // The data size in bytes, and the base address.
    static std::size_t size(const platform::media::PixelBuffer& buffer) { return buffer.dataSize(); }
    static void* data(const platform::media::PixelBuffer& buffer) { return buffer.baseAddress(); }
};

struct CVPixelBufferPool {
    class Error final : public sturdel::Error {
    public:
        enum class Kind {
            cannotCreate,
            cannotCreatePixelBuffer,
        };

        Error(Kind kind, std::int32_t cvErrorCode) : m_kind(kind), m_cvErrorCode(cvErrorCode) { }

        Kind kind() const { return m_kind; }
        std::int32_t cvErrorCode() const { return m_cvErrorCode; }

        std::string description() const override;
        std::string domain() const override { return "CVPixelBufferPool.Error"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }

        friend bool operator==(const Error&, const Error&) = default;

    private:
        Kind m_kind;
        std::int32_t m_cvErrorCode;
    };

    static std::shared_ptr<platform::media::PixelBufferPool> create(
        const std::optional<platform::media::Dictionary>& poolAttributes,
        const std::optional<platform::media::Dictionary>& pixelBufferAttributes);
    // A buffer from the pool.
    static std::shared_ptr<platform::media::PixelBuffer> pixelBuffer(platform::media::PixelBufferPool& pool);

    // What a failed pool creation or take with `status` throws: `CVError` when
    // known, else the operation's own case with the status.
    [[noreturn]] static void throwCreationFailure(std::int32_t status);
    [[noreturn]] static void throwPixelBufferFailure(std::int32_t status);
};

}
