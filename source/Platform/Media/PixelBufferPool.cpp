#include "Platform/Media/PixelBufferPool.hpp"

#include "Platform/Foundation/BlockCache.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace platform::media {

// What the pool's buffers share with the pool: configuration and free lists.
// Every outstanding buffer holds a reference, so the core outlives the pool
// object until the last buffer has come back.
struct PixelBufferPool::Core {
    int width = 0;
    int height = 0;
    FourCharCode pixelFormat = kCVPixelFormatType_32BGRA;
    Dictionary pixelBufferAttributes;
    Dictionary propagated;
    Dictionary nonPropagated;
    std::size_t maximumFree = defaultMaximumFreeBuffers;
    // With a maximum age: buffers kept however many come back, each freed once it
    // has waited that long unused, down to `minimumCount` made in all.
    std::optional<std::int64_t> maximumAgeNanoseconds;
    std::size_t minimumCount = 0;

    struct Free {
        PixelBuffer* buffer;
        // When it came back (steady clock).
        std::int64_t since;
    };
    mutable std::mutex mutex;
    // Oldest first; buffers are taken from the back, so the front ages.
    std::vector<Free> freeBuffers;
    std::size_t outstanding = 0;
    // Recycled shared_ptr control blocks, under the same lock as the buffers.
    foundation::BlockCache blocks {mutex, 0};

    ~Core()
    {
        for (auto& free : freeBuffers)
            delete free.buffer;
    }

    // Set by `setClock`, under `mutex`.
    std::function<std::int64_t()> clock;

    std::int64_t nowLocked() const
    {
        if (clock)
            return clock();
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Up to a few buffers past their age, taken off the free list for the caller
    // to free outside the lock.
    using Expired = std::array<PixelBuffer*, 4>;
    std::size_t takeExpiredLocked(std::int64_t at, Expired& expired)
    {
        std::size_t count = 0;
        if (!maximumAgeNanoseconds)
            return 0;
        while (count < expired.size() && !freeBuffers.empty() && freeBuffers.size() + outstanding > minimumCount
            && at - freeBuffers.front().since > *maximumAgeNanoseconds) {
            expired[count++] = freeBuffers.front().buffer;
            freeBuffers.erase(freeBuffers.begin());
        }
        return count;
    }

    void recycle(PixelBuffer* buffer)
    {
        buffer->resetForReuse(propagated, nonPropagated);
        Expired expired {};
        std::size_t count = 0;
        bool kept = false;
        {
            std::lock_guard guard(mutex);
            const auto at = maximumAgeNanoseconds ? nowLocked() : 0;
            --outstanding;
            if (freeBuffers.size() < maximumFree) {
                freeBuffers.push_back({buffer, at});
                kept = true;
            }
            count = takeExpiredLocked(at, expired);
        }
        if (!kept)
            delete buffer;
        for (std::size_t i = 0; i < count; ++i)
            delete expired[i];
    }
};

namespace {

using Core = PixelBufferPool::Core;

// Returns a buffer to its pool instead of deleting it.
struct ReturnToPool {
    std::shared_ptr<Core> core;
    void operator()(PixelBuffer* buffer) const { core->recycle(buffer); }
};

// The buffer's control block comes from the pool's recycled blocks; the allocator
// inside it keeps the core alive until the block is back.
using BlockAllocator = foundation::BlockCacheAllocator<PixelBuffer, std::shared_ptr<foundation::BlockCache>>;

std::shared_ptr<PixelBuffer> wrap(const std::shared_ptr<Core>& core, PixelBuffer* buffer)
{
    return std::shared_ptr<PixelBuffer>(
        buffer, ReturnToPool {core}, BlockAllocator(std::shared_ptr<foundation::BlockCache>(core, &core->blocks)));
}

std::optional<int> sideFrom(const Dictionary& attributes, const std::string& key)
{
    auto number = numberValue(attributes, key);
    if (!number || !std::isfinite(*number) || *number < 1 || *number > double(PixelBuffer::maximumSide) + 1)
        return std::nullopt;
    return int(std::trunc(*number));
}

}

CVReturn PixelBufferPool::create(const Dictionary* poolAttributes, const Dictionary* pixelBufferAttributes,
    std::shared_ptr<PixelBufferPool>& pool)
{
    pool.reset();
    if (!pixelBufferAttributes)
        return kCVReturnInvalidPixelBufferAttributes;
    auto width = sideFrom(*pixelBufferAttributes, kCVPixelBufferWidthKey);
    auto height = sideFrom(*pixelBufferAttributes, kCVPixelBufferHeightKey);
    if (!width || !height)
        return kCVReturnInvalidPixelBufferAttributes;
    FourCharCode pixelFormat = kCVPixelFormatType_32BGRA;
    if (auto found = pixelBufferAttributes->find(kCVPixelBufferPixelFormatTypeKey); found != pixelBufferAttributes->end()) {
        auto number = numberValue(found->second);
        if (!number || *number < 0 || *number > double(UINT32_MAX))
            return kCVReturnInvalidPixelBufferAttributes;
        pixelFormat = FourCharCode(*number);
    }

    std::size_t minimumCount = 0;
    std::optional<std::int64_t> maximumAge;
    if (poolAttributes) {
        if (auto number = numberValue(*poolAttributes, kCVPixelBufferPoolMinimumBufferCountKey)) {
            if (!(*number >= 0) || *number > 64)
                return kCVReturnInvalidPoolAttributes;
            minimumCount = std::size_t(*number);
        }
        if (auto seconds = numberValue(*poolAttributes, kCVPixelBufferPoolMaximumBufferAgeKey)) {
            if (!(*seconds > 0) || *seconds > 3600)
                return kCVReturnInvalidPoolAttributes;
            maximumAge = std::int64_t(*seconds * 1e9);
        }
    }

    // Make one buffer first: it checks size and format, and warms the pool.
    std::unique_ptr<PixelBuffer> first;
    if (auto status = PixelBuffer::allocate(*width, *height, pixelFormat, pixelBufferAttributes, first); status != kCVReturnSuccess)
        return status;

    auto core = std::make_shared<Core>();
    core->width = *width;
    core->height = *height;
    core->pixelFormat = pixelFormat;
    core->pixelBufferAttributes = *pixelBufferAttributes;
    core->propagated = first->attachments(AttachmentMode::shouldPropagate);
    core->nonPropagated = first->attachments(AttachmentMode::shouldNotPropagate);
    core->minimumCount = minimumCount;
    core->maximumAgeNanoseconds = maximumAge;
    core->maximumFree = maximumAge ? maximumFreeWithAge : std::max(defaultMaximumFreeBuffers, minimumCount);
    // Reserved up front: pushing onto the free lists never allocates later.
    core->freeBuffers.reserve(core->maximumFree);
    core->blocks.setCapacity(core->maximumFree * 2 + 16);

    // Not shared yet: no lock needed.
    const auto at = core->nowLocked();
    core->freeBuffers.push_back({first.release(), at});
    for (std::size_t i = 1; i < minimumCount; ++i) {
        std::unique_ptr<PixelBuffer> more;
        if (auto status = PixelBuffer::allocate(*width, *height, pixelFormat, pixelBufferAttributes, more); status != kCVReturnSuccess)
            return status == kCVReturnAllocationFailed ? kCVReturnPoolAllocationFailed : status;
        core->freeBuffers.push_back({more.release(), at});
    }
    pool.reset(new PixelBufferPool(std::move(core)));
    return kCVReturnSuccess;
}

PixelBufferPool::PixelBufferPool(std::shared_ptr<Core> core) : m_core(std::move(core)) { }

PixelBufferPool::~PixelBufferPool() = default;

CVReturn PixelBufferPool::createPixelBuffer(std::shared_ptr<PixelBuffer>& buffer)
{
    buffer.reset();
    PixelBuffer* reused = nullptr;
    Core::Expired expired {};
    std::size_t expiredCount = 0;
    {
        std::lock_guard guard(m_core->mutex);
        const auto at = m_core->maximumAgeNanoseconds ? m_core->nowLocked() : 0;
        if (!m_core->freeBuffers.empty()) {
            reused = m_core->freeBuffers.back().buffer;
            m_core->freeBuffers.pop_back();
        }
        // Counted before the buffer exists: a failed allocation gives it back below.
        ++m_core->outstanding;
        expiredCount = m_core->takeExpiredLocked(at, expired);
    }
    for (std::size_t i = 0; i < expiredCount; ++i)
        delete expired[i];
    if (reused) {
        buffer = wrap(m_core, reused);
        return kCVReturnSuccess;
    }
    std::unique_ptr<PixelBuffer> fresh;
    auto status = PixelBuffer::allocate(m_core->width, m_core->height, m_core->pixelFormat, &m_core->pixelBufferAttributes, fresh);
    if (status != kCVReturnSuccess) {
        std::lock_guard guard(m_core->mutex);
        --m_core->outstanding;
        return status == kCVReturnAllocationFailed ? kCVReturnPoolAllocationFailed : status;
    }
    buffer = wrap(m_core, fresh.release());
    return kCVReturnSuccess;
}

int PixelBufferPool::width() const { return m_core->width; }
int PixelBufferPool::height() const { return m_core->height; }
FourCharCode PixelBufferPool::pixelFormat() const { return m_core->pixelFormat; }
const Dictionary& PixelBufferPool::pixelBufferAttributes() const { return m_core->pixelBufferAttributes; }

std::size_t PixelBufferPool::freeBufferCount() const
{
    std::lock_guard guard(m_core->mutex);
    return m_core->freeBuffers.size();
}

std::size_t PixelBufferPool::maximumFreeBufferCount() const
{
    return m_core->maximumFree;
}

std::size_t PixelBufferPool::bufferCount() const
{
    std::lock_guard guard(m_core->mutex);
    return m_core->freeBuffers.size() + m_core->outstanding;
}

std::size_t PixelBufferPool::minimumBufferCount() const
{
    return m_core->minimumCount;
}

bool PixelBufferPool::couldHaveMade(const PixelBuffer& buffer) const
{
    const Core& core = *m_core;
    if (buffer.width() != core.width || buffer.height() != core.height || buffer.pixelFormat() != core.pixelFormat)
        return false;
    if (!core.propagated.empty() || !core.nonPropagated.empty())
        return false;
    if (auto alignment = numberValue(core.pixelBufferAttributes, kCVPixelBufferBytesPerRowAlignmentKey); alignment && *alignment > 1) {
        const auto bytes = std::size_t(*alignment);
        if (buffer.bytesPerRow() % bytes != 0 || reinterpret_cast<std::uintptr_t>(buffer.baseAddress()) % bytes != 0)
            return false;
    }
    return true;
}

void PixelBufferPool::setClock(std::function<std::int64_t()> clock)
{
    std::lock_guard guard(m_core->mutex);
    m_core->clock = std::move(clock);
    // Ages count from the new clock's now.
    const auto at = m_core->nowLocked();
    for (auto& free : m_core->freeBuffers)
        free.since = at;
}

void PixelBufferPool::flush()
{
    std::vector<Core::Free> released;
    {
        std::lock_guard guard(m_core->mutex);
        released.swap(m_core->freeBuffers);
        m_core->freeBuffers.reserve(m_core->maximumFree);
    }
    for (auto& free : released)
        delete free.buffer;
}

}
