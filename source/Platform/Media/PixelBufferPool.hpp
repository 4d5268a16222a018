#pragma once

#include "Platform/Media/PixelBuffer.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::media {

// Hands out pixel buffers of one fixed configuration and takes them back: a
// buffer returns to the pool's free list when its last reference drops, and the
// next take reuses it. Taking from a warm pool allocates nothing (the buffer's
// shared_ptr control block is recycled with it). The free list is bounded; a
// buffer returned to a full list is freed. A pool given a maximum buffer age
// keeps what a burst made while it is in use and frees each buffer that has
// waited longer than that age unused (seen at the next take or return), down to
// its minimum count: it grows with a burst and shrinks back after it.
//
// Threads: any. The free lists are guarded by the pool's own mutex; buffers may
// be released on any thread, also after the pool itself is gone.
class PixelBufferPool {
public:
    // Free buffers kept at most, unless kCVPixelBufferPoolMinimumBufferCountKey asks for more.
    static constexpr std::size_t defaultMaximumFreeBuffers = 6;
    // Free buffers kept at most by a pool with a maximum buffer age.
    static constexpr std::size_t maximumFreeWithAge = 64;

    // Makes a pool; on failure `pool` stays empty and the status says why.
    // Pixel-buffer attributes: kCVPixelBufferWidthKey and kCVPixelBufferHeightKey
    // (numbers, truncated toward zero; required), kCVPixelBufferPixelFormatTypeKey
    // (default 'BGRA'), and whatever `PixelBuffer::create` reads. Pool attributes:
    // kCVPixelBufferPoolMinimumBufferCountKey (buffers made up front and kept) and
    // kCVPixelBufferPoolMaximumBufferAgeKey (seconds a free buffer is kept unused).
    static CVReturn create(const Dictionary* poolAttributes, const Dictionary* pixelBufferAttributes,
        std::shared_ptr<PixelBufferPool>& pool);

    ~PixelBufferPool();
    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;

    // A free buffer, or a new one when none is free.
    CVReturn createPixelBuffer(std::shared_ptr<PixelBuffer>& buffer);

    int width() const;
    int height() const;
    FourCharCode pixelFormat() const;
    const Dictionary& pixelBufferAttributes() const;
    std::size_t freeBufferCount() const;
    std::size_t maximumFreeBufferCount() const;
    // Buffers made and not freed: those on the free list and those handed out.
    std::size_t bufferCount() const;
    std::size_t minimumBufferCount() const;
    // Frees every buffer on the free list.
    void flush();
    // Where the ages of free buffers are read, in nanoseconds: the monotonic clock
    // unless set (none sets it back). Called under the pool's lock, on any thread.
    // Lets a test run the pool on its own program clock.
    void setClock(std::function<std::int64_t()> clock);

    // Whether `buffer` is one this pool could have handed out: the same size and
    // format, rows at least as aligned, and no attachments the pool would have set.
    bool couldHaveMade(const PixelBuffer& buffer) const;

    struct Core;

private:
    explicit PixelBufferPool(std::shared_ptr<Core> core);

    std::shared_ptr<Core> m_core;
};

}
