#pragma once

#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Platform/Media/Status.hpp"
#include "Sturdel/Lock.hpp"

#include <cstddef>
#include <memory>

namespace platform::media {

class PixelBufferPool;

// How an attachment travels when attachments are propagated to another buffer.
enum class AttachmentMode : std::uint32_t {
    shouldNotPropagate = 0,
    shouldPropagate = 1,
};

// One frame of pixels in a 32-bit format, top row first, every row starting on a
// 64-byte boundary, with a few bytes of slack after the last row that converters
// may touch (libswscale writes past a row's end). Held by shared_ptr; a buffer taken from a pool goes back to
// it when its last reference drops.
//
// Threads: dimensions, format and base address never change and may be read from
// any thread without locking. The attachments and the lock bookkeeping are
// guarded by the buffer's own Lock. The bytes behind `baseAddress()` are the
// caller's to coordinate: writers bracket their access with
// `lockBaseAddress`/`unlockBaseAddress`, which only counts.
class PixelBuffer {
public:
    using LockFlags = std::uint64_t;
    static constexpr LockFlags kCVPixelBufferLock_ReadOnly = 1;

    // The largest buffer made: 16384 pixels a side, 2^27 pixels in all.
    static constexpr std::int64_t maximumSide = 16384;
    static constexpr std::int64_t maximumPixelCount = std::int64_t(1) << 27;
    static constexpr std::size_t defaultRowAlignment = 64;

    // Makes a buffer; on failure `buffer` stays empty and the status says why:
    // a side of 0 or less is an invalid argument, an oversized one an invalid
    // size, a format other than the 32-bit ones an invalid pixel format.
    // Attributes read: kCVPixelBufferBytesPerRowAlignmentKey (a larger alignment
    // than 64), kCVBufferPropagatedAttachmentsKey and
    // kCVBufferNonPropagatedAttachmentsKey (dictionaries attached to the buffer),
    // kPixelBufferPixelsWrittenWholeKey (true: the pixels are not cleared).
    static CVReturn create(std::int64_t width, std::int64_t height, FourCharCode pixelFormat,
        const Dictionary* attributes, std::shared_ptr<PixelBuffer>& buffer);
    // A buffer over memory it neither allocates nor frees (a shared-memory segment):
    // `base` 64-byte aligned, `bytesPerRow` a multiple of 64 of at least width × 4,
    // and at least `tailSlack` bytes usable past the last row. Whoever owns the
    // memory keeps it alive, and unchanged for readers, while the buffer lives.
    // Null where `create` would fail or the memory breaks those rules.
    static std::unique_ptr<PixelBuffer> makeOverBytes(std::int64_t width, std::int64_t height,
        FourCharCode pixelFormat, void* base, std::size_t bytesPerRow);
    // Bytes past the last row that converters may touch.
    static constexpr std::size_t tailSlack = 64;

    // One plane of a planar buffer: its first row and the bytes from row to row.
    struct Plane {
        const void* base = nullptr;
        std::size_t bytesPerRow = 0;
    };
    // A planar YCbCr buffer (isPlanarYCbCrFormat) over planes someone else owns
    // (a decoder's picture): `owner` keeps them alive, unchanged, while the buffer
    // lives, and is let go with it. Read only. Null for another format, a size
    // `create` refuses, or a missing plane.
    static std::shared_ptr<PixelBuffer> makeOverPlanes(std::int64_t width, std::int64_t height, FourCharCode pixelFormat,
        const Plane (&planes)[3], std::shared_ptr<const void> owner);
    static constexpr std::size_t maximumPlaneCount = 3;

    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::size_t bytesPerRow() const { return m_bytesPerRow; }
    // bytesPerRow × height.
    std::size_t dataSize() const { return m_dataSize; }
    FourCharCode pixelFormat() const { return m_pixelFormat; }
    void* baseAddress() const { return m_data; }

    // Planes of a planar buffer (3); 0 for the 32-bit formats, whose pixels lie at
    // `baseAddress()` alone. The first plane is also `baseAddress()`/`bytesPerRow()`.
    std::size_t planeCount() const { return m_planeCount; }
    const void* baseAddressOfPlane(std::size_t plane) const { return hasPlane(plane) ? m_planes[plane].base : nullptr; }
    std::size_t bytesPerRowOfPlane(std::size_t plane) const { return hasPlane(plane) ? m_planes[plane].bytesPerRow : 0; }

    // Counting locks of the base address. Unlocking without a matching lock of
    // the same kind (read-only or not) fails with kCVReturnError.
    CVReturn lockBaseAddress(LockFlags flags = 0);
    CVReturn unlockBaseAddress(LockFlags flags = 0);
    // Locks currently held, of both kinds.
    int lockCount() const;

    // The attachment under `key` (in either mode), with its mode when asked.
    std::optional<std::any> attachment(const std::string& key, AttachmentMode* mode = nullptr) const;
    // Sets or replaces the attachment; a key lives in one mode at a time.
    void setAttachment(const std::string& key, std::any value, AttachmentMode mode);
    void removeAttachment(const std::string& key);
    void removeAllAttachments();
    // A copy of the attachments of one mode; empty when there are none.
    Dictionary attachments(AttachmentMode mode) const;
    // Copies this buffer's propagating attachments onto `destination`.
    void propagateAttachments(PixelBuffer& destination) const;

    // Locks and attachments dropped, for an owner that hands the same buffer out again.
    void resetForReuse();

private:
    friend class PixelBufferPool;

    bool hasPlane(std::size_t plane) const { return plane < m_planeCount && plane < maximumPlaneCount; }

    PixelBuffer(int width, int height, FourCharCode pixelFormat, std::size_t bytesPerRow, std::byte* data,
        bool ownsData = true);

    // `create` without the shared_ptr: the pool wraps buffers its own way.
    static CVReturn allocate(std::int64_t width, std::int64_t height, FourCharCode pixelFormat,
        const Dictionary* attributes, std::unique_ptr<PixelBuffer>& buffer);

    // Back to a pool's free list: locks and changed attachments reset.
    void resetForReuse(const Dictionary& propagated, const Dictionary& nonPropagated);

    const int m_width;
    const int m_height;
    const FourCharCode m_pixelFormat;
    const std::size_t m_bytesPerRow;
    const std::size_t m_dataSize;
    std::byte* const m_data;
    const bool m_ownsData;
    std::size_t m_planeCount = 0;
    Plane m_planes[maximumPlaneCount];
    std::shared_ptr<const void> m_planeOwner;

    mutable sturdel::Lock m_lock;
    Dictionary m_propagated;
    Dictionary m_nonPropagated;
    // Set once attachments change after creation, so a recycled buffer restores
    // its pool's attachments only when it must (and allocates nothing otherwise).
    bool m_attachmentsChanged = false;
    int m_readOnlyLocks = 0;
    int m_readWriteLocks = 0;
};

// The row stride for `width` pixels of 4 bytes at `alignment` (a power of two ≥ 64).
std::size_t pixelBufferBytesPerRow(std::int64_t width, std::size_t alignment = PixelBuffer::defaultRowAlignment);

}
