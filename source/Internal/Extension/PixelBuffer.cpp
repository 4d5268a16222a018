#include "Internal/Extension/PixelBuffer.hpp"

#include <cmath>

namespace internal {

namespace {

using namespace platform::media;

// A known status as `CVError`, any other (0 with nothing made included) as the operation's own error.
template<typename OwnError>
[[noreturn]] void raise(CVReturn status, OwnError ownError)
{
    if (auto known = CVError::make(status))
        throw *known;
    throw ownError;
}

std::int64_t truncatedSide(double side)
{
    // Beyond this a side cannot be a buffer; -1 turns into an invalid argument.
    if (!std::isfinite(side) || std::abs(side) > 1e15)
        return -1;
    return std::int64_t(std::trunc(side));
}

}

std::string CVBuffer::Error::description() const
{
    switch (m_kind) {
    case Kind::cannotCreate:
        return "CVBuffer.Error.cannotCreate(cvErrorCode: " + std::to_string(m_cvErrorCode) + ")";
    case Kind::cannotLock:
        return "CVBuffer.Error.cannotLock";
    case Kind::cannotUnlock:
        return "CVBuffer.Error.cannotUnlock";
    }
    return {};
}

std::shared_ptr<PixelBuffer> CVBuffer::create(std::int64_t width, std::int64_t height, std::optional<std::uint32_t> pixelFormat,
    const std::optional<Dictionary>& attributes)
{
    std::shared_ptr<PixelBuffer> buffer;
    auto status = PixelBuffer::create(width, height, pixelFormat.value_or(kCVPixelFormatType_32BGRA),
        attributes ? &*attributes : nullptr, buffer);
    if (status != kCVReturnSuccess || !buffer)
        throwCreationFailure(status);
    return buffer;
}

std::shared_ptr<PixelBuffer> CVBuffer::create(petrin::Size size, std::optional<std::uint32_t> pixelFormat,
    const std::optional<Dictionary>& attributes)
{
    return create(truncatedSide(size.width), truncatedSide(size.height), pixelFormat, attributes);
}

void CVBuffer::throwCreationFailure(std::int32_t status)
{
    raise(status, Error::cannotCreate(status));
}

void CVPixelBufferPool::throwCreationFailure(std::int32_t status)
{
    raise(status, Error(Error::Kind::cannotCreate, status));
}

void CVPixelBufferPool::throwPixelBufferFailure(std::int32_t status)
{
    raise(status, Error(Error::Kind::cannotCreatePixelBuffer, status));
}

void CVBuffer::lock(PixelBuffer& buffer)
{
    if (buffer.lockBaseAddress(0) != kCVReturnSuccess)
        throw Error::cannotLock();
}

void CVBuffer::unlock(PixelBuffer& buffer)
{
    if (buffer.unlockBaseAddress(0) != kCVReturnSuccess)
        throw Error::cannotUnlock();
}

std::string CVPixelBufferPool::Error::description() const
{
    std::string name = m_kind == Kind::cannotCreate ? "cannotCreate" : "cannotCreatePixelBuffer";
    return "CVPixelBufferPool.Error." + name + "(cvErrorCode: " + std::to_string(m_cvErrorCode) + ")";
}

std::shared_ptr<PixelBufferPool> CVPixelBufferPool::create(
    const std::optional<Dictionary>& poolAttributes, const std::optional<Dictionary>& pixelBufferAttributes)
{
    std::shared_ptr<PixelBufferPool> pool;
    auto status = PixelBufferPool::create(poolAttributes ? &*poolAttributes : nullptr,
        pixelBufferAttributes ? &*pixelBufferAttributes : nullptr, pool);
    if (status != kCVReturnSuccess || !pool)
        throwCreationFailure(status);
    return pool;
}

std::shared_ptr<PixelBuffer> CVPixelBufferPool::pixelBuffer(PixelBufferPool& pool)
{
    std::shared_ptr<PixelBuffer> buffer;
    auto status = pool.createPixelBuffer(buffer);
    if (status != kCVReturnSuccess || !buffer)
        throwPixelBufferFailure(status);
    return buffer;
}

}
