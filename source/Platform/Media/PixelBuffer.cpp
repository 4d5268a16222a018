#include "Platform/Media/PixelBuffer.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace platform::media {

namespace {

constexpr std::align_val_t storageAlignment {64};

// Pictures of a few megabytes and more lie on whole huge pages, asked for
// (MADV_HUGEPAGE): touching a fresh 1080p picture then takes four page faults
// instead of two thousand, which on a virtual machine is most of a frame's time.
constexpr std::size_t hugePageSize = std::size_t(2) << 20;
constexpr std::size_t hugePageThreshold = 2 * hugePageSize;

std::size_t wholeHugePages(std::size_t bytes)
{
    return (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
}

// Pictures that large are mapped on their own rather than taken from the heap:
// they start on a huge page, and freeing one gives its memory back to the system
// at once. From the heap, the allocator would keep a freed picture's pages (its
// mapping threshold rises past a picture's size after the first one is freed),
// so what a burst of frames needed would stay resident.
std::byte* mapStorage(std::size_t bytes)
{
    const std::size_t size = wholeHugePages(bytes);
    void* mapped = ::mmap(nullptr, size + hugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const auto aligned = (start + hugePageSize - 1) / hugePageSize * hugePageSize;
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const auto end = start + size + hugePageSize; end > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<std::byte*>(aligned);
}

// Bytes allocated past the last row and never handed out as pixels
// (PixelBuffer::tailSlack). libswscale's vector paths read and write whole
// registers past a row's end, and its packed conversions into alpha-first formats
// (24-bit RGB into ARGB) write one byte past the last row: without slack a buffer
// whose rows fill it exactly takes that write past its allocation, which faults
// when the allocation ends on a page boundary.
constexpr std::size_t tailSlack = PixelBuffer::tailSlack;

std::size_t alignmentFrom(const Dictionary* attributes)
{
    std::size_t alignment = PixelBuffer::defaultRowAlignment;
    if (!attributes)
        return alignment;
    auto asked = numberValue(*attributes, kCVPixelBufferBytesPerRowAlignmentKey);
    if (!asked || !(*asked > 0) || *asked > 4096)
        return alignment;
    // Round a requested alignment up to a power of two, never below 64.
    while (alignment < std::size_t(*asked))
        alignment *= 2;
    return alignment;
}

Dictionary dictionaryFrom(const Dictionary* attributes, const std::string& key)
{
    if (!attributes)
        return {};
    auto found = attributes->find(key);
    if (found == attributes->end() || found->second.type() != typeid(Dictionary))
        return {};
    return std::any_cast<const Dictionary&>(found->second);
}

}

std::size_t pixelBufferBytesPerRow(std::int64_t width, std::size_t alignment)
{
    std::size_t bytes = std::size_t(width) * 4;
    return (bytes + alignment - 1) / alignment * alignment;
}

CVReturn PixelBuffer::create(std::int64_t width, std::int64_t height, FourCharCode pixelFormat,
    const Dictionary* attributes, std::shared_ptr<PixelBuffer>& buffer)
{
    std::unique_ptr<PixelBuffer> made;
    auto status = allocate(width, height, pixelFormat, attributes, made);
    buffer = std::move(made);
    return status;
}

std::unique_ptr<PixelBuffer> PixelBuffer::makeOverBytes(std::int64_t width, std::int64_t height,
    FourCharCode pixelFormat, void* base, std::size_t bytesPerRow)
{
    if (width <= 0 || height <= 0 || width > maximumSide || height > maximumSide || width * height > maximumPixelCount)
        return nullptr;
    if (!isSupportedPixelFormat(pixelFormat) || !base)
        return nullptr;
    if (reinterpret_cast<std::uintptr_t>(base) % defaultRowAlignment != 0 || bytesPerRow % defaultRowAlignment != 0
        || bytesPerRow < std::size_t(width) * 4)
        return nullptr;
    return std::unique_ptr<PixelBuffer>(
        new PixelBuffer(int(width), int(height), pixelFormat, bytesPerRow, static_cast<std::byte*>(base), false));
}

std::shared_ptr<PixelBuffer> PixelBuffer::makeOverPlanes(std::int64_t width, std::int64_t height, FourCharCode pixelFormat,
    const Plane (&planes)[3], std::shared_ptr<const void> owner)
{
    if (width <= 0 || height <= 0 || width > maximumSide || height > maximumSide || width * height > maximumPixelCount)
        return nullptr;
    if (!isPlanarYCbCrFormat(pixelFormat))
        return nullptr;
    for (const Plane& plane : planes)
        if (!plane.base || plane.bytesPerRow == 0)
            return nullptr;
    std::shared_ptr<PixelBuffer> buffer(new PixelBuffer(int(width), int(height), pixelFormat, planes[0].bytesPerRow,
        static_cast<std::byte*>(const_cast<void*>(planes[0].base)), false));
    buffer->m_planeCount = maximumPlaneCount;
    std::copy(std::begin(planes), std::end(planes), buffer->m_planes);
    buffer->m_planeOwner = std::move(owner);
    return buffer;
}

CVReturn PixelBuffer::allocate(std::int64_t width, std::int64_t height, FourCharCode pixelFormat,
    const Dictionary* attributes, std::unique_ptr<PixelBuffer>& buffer)
{
    buffer.reset();
    if (width <= 0 || height <= 0)
        return kCVReturnInvalidArgument;
    if (width > maximumSide || height > maximumSide || width * height > maximumPixelCount)
        return kCVReturnInvalidSize;
    if (!isSupportedPixelFormat(pixelFormat))
        return kCVReturnInvalidPixelFormat;

    std::size_t bytesPerRow = pixelBufferBytesPerRow(width, alignmentFrom(attributes));
    std::size_t dataSize = bytesPerRow * std::size_t(height);
    const std::size_t storageSize = dataSize + tailSlack;
    // Fresh memory starts transparent black: no stale bytes of an earlier owner (a
    // new mapping is zeroed by the system). Pixels their taker writes whole are left
    // to it (clearing them first would write every byte twice); the bytes no pixel
    // covers are still cleared.
    std::byte* data = nullptr;
    if (storageSize >= hugePageThreshold)
        data = mapStorage(storageSize);
    else
        data = static_cast<std::byte*>(::operator new(storageSize, storageAlignment, std::nothrow));
    if (!data)
        return kCVReturnAllocationFailed;
    if (storageSize < hugePageThreshold) {
        const bool writtenWhole = attributes && boolValue(*attributes, kPixelBufferPixelsWrittenWholeKey).value_or(false);
        if (!writtenWhole) {
            std::memset(data, 0, storageSize);
        } else {
            const std::size_t pixelBytes = std::size_t(width) * 4;
            if (pixelBytes < bytesPerRow)
                for (std::int64_t row = 0; row < height; ++row)
                    std::memset(data + std::size_t(row) * bytesPerRow + pixelBytes, 0, bytesPerRow - pixelBytes);
            std::memset(data + dataSize, 0, tailSlack);
        }
    }

    buffer.reset(new PixelBuffer(int(width), int(height), pixelFormat, bytesPerRow, data));
    buffer->m_propagated = dictionaryFrom(attributes, kCVBufferPropagatedAttachmentsKey);
    buffer->m_nonPropagated = dictionaryFrom(attributes, kCVBufferNonPropagatedAttachmentsKey);
    return kCVReturnSuccess;
}

PixelBuffer::PixelBuffer(int width, int height, FourCharCode pixelFormat, std::size_t bytesPerRow, std::byte* data,
    bool ownsData)
    : m_width(width)
    , m_height(height)
    , m_pixelFormat(pixelFormat)
    , m_bytesPerRow(bytesPerRow)
    , m_dataSize(bytesPerRow * std::size_t(height))
    , m_data(data)
    , m_ownsData(ownsData)
{
}

PixelBuffer::~PixelBuffer()
{
    if (!m_ownsData)
        return;
    const std::size_t storageSize = m_dataSize + tailSlack;
    if (storageSize >= hugePageThreshold)
        ::munmap(m_data, wholeHugePages(storageSize));
    else
        ::operator delete(m_data, storageAlignment);
}

CVReturn PixelBuffer::lockBaseAddress(LockFlags flags)
{
    auto guard = m_lock.scoped();
    if (flags & kCVPixelBufferLock_ReadOnly)
        ++m_readOnlyLocks;
    else
        ++m_readWriteLocks;
    return kCVReturnSuccess;
}

CVReturn PixelBuffer::unlockBaseAddress(LockFlags flags)
{
    auto guard = m_lock.scoped();
    int& count = (flags & kCVPixelBufferLock_ReadOnly) ? m_readOnlyLocks : m_readWriteLocks;
    if (count == 0)
        return kCVReturnError;
    --count;
    return kCVReturnSuccess;
}

int PixelBuffer::lockCount() const
{
    auto guard = m_lock.scoped();
    return m_readOnlyLocks + m_readWriteLocks;
}

std::optional<std::any> PixelBuffer::attachment(const std::string& key, AttachmentMode* mode) const
{
    auto guard = m_lock.scoped();
    if (auto found = m_propagated.find(key); found != m_propagated.end()) {
        if (mode)
            *mode = AttachmentMode::shouldPropagate;
        return found->second;
    }
    if (auto found = m_nonPropagated.find(key); found != m_nonPropagated.end()) {
        if (mode)
            *mode = AttachmentMode::shouldNotPropagate;
        return found->second;
    }
    return std::nullopt;
}

void PixelBuffer::setAttachment(const std::string& key, std::any value, AttachmentMode mode)
{
    std::any replaced;
    auto guard = m_lock.scoped();
    auto& target = mode == AttachmentMode::shouldPropagate ? m_propagated : m_nonPropagated;
    auto& other = mode == AttachmentMode::shouldPropagate ? m_nonPropagated : m_propagated;
    if (auto found = other.find(key); found != other.end()) {
        replaced = std::move(found->second);
        other.erase(found);
    }
    std::swap(target[key], value);
    m_attachmentsChanged = true;
    guard.unlock();
    // `value` now holds the old attachment: released outside the lock, in case
    // its destructor calls back into this buffer.
}

void PixelBuffer::removeAttachment(const std::string& key)
{
    std::any removed;
    auto guard = m_lock.scoped();
    for (auto* dictionary : {&m_propagated, &m_nonPropagated}) {
        if (auto found = dictionary->find(key); found != dictionary->end()) {
            removed = std::move(found->second);
            dictionary->erase(found);
            m_attachmentsChanged = true;
        }
    }
}

void PixelBuffer::removeAllAttachments()
{
    Dictionary propagated;
    Dictionary nonPropagated;
    auto guard = m_lock.scoped();
    std::swap(propagated, m_propagated);
    std::swap(nonPropagated, m_nonPropagated);
    m_attachmentsChanged = true;
    guard.unlock();
}

Dictionary PixelBuffer::attachments(AttachmentMode mode) const
{
    auto guard = m_lock.scoped();
    return mode == AttachmentMode::shouldPropagate ? m_propagated : m_nonPropagated;
}

void PixelBuffer::propagateAttachments(PixelBuffer& destination) const
{
    if (&destination == this)
        return;
    Dictionary propagated = attachments(AttachmentMode::shouldPropagate);
    for (auto& [key, value] : propagated)
        destination.setAttachment(key, std::move(value), AttachmentMode::shouldPropagate);
}

void PixelBuffer::resetForReuse()
{
    Dictionary propagated;
    Dictionary nonPropagated;
    auto guard = m_lock.scoped();
    m_readOnlyLocks = 0;
    m_readWriteLocks = 0;
    if (m_attachmentsChanged) {
        std::swap(propagated, m_propagated);
        std::swap(nonPropagated, m_nonPropagated);
        m_attachmentsChanged = false;
    }
    guard.unlock();
}

void PixelBuffer::resetForReuse(const Dictionary& propagated, const Dictionary& nonPropagated)
{
    auto guard = m_lock.scoped();
    m_readOnlyLocks = 0;
    m_readWriteLocks = 0;
    if (m_attachmentsChanged) {
        m_propagated = propagated;
        m_nonPropagated = nonPropagated;
        m_attachmentsChanged = false;
    }
}

}
