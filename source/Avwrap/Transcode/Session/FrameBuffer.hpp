#pragma once

#include "Avwrap/Identable.hpp"
#include "Avwrap/Recycling.hpp"
#include "Avwrap/Transcode/Session/FrameProvider.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace avwrap {
class Frame;
}

namespace quillex {

// Where frames made outside a session enter it: a producer pushes frames from
// its own thread and finally calls `finish()`; the session drains the buffer
// from its queue through `provide()`. Every member may be called from any
// thread: the fields are guarded by one (non-recursive) lock, which is released
// while a frame is delivered, so a producer never waits for an encoder.
// Deliveries come from one session queue and never overlap.
//
// A steady stream of frames costs no allocation: the queue keeps its storage
// and a delivery reuses its list of receivers. A producer keeps the queue short
// with `waitForSpace` rather than by polling `frames()`, which copies.
class FrameBuffer : public FrameProvider, public avwrap::Identable {
public:
    enum class State { ready, finishing, finished };

    static std::shared_ptr<FrameBuffer> make() { return std::shared_ptr<FrameBuffer>(new FrameBuffer()); }

    State state() const;
    void setState(State state);

    // A copy of the queued frames, oldest first.
    std::deque<std::shared_ptr<avwrap::Frame>> frames() const;
    void setFrames(std::deque<std::shared_ptr<avwrap::Frame>> frames);
    // The number of queued frames.
    std::size_t size() const;

    // Blocks until fewer than `capacity` frames are queued or the buffer takes no
    // more frames (it is no longer `ready`), at most `timeout`; true when one of
    // those holds. Bounded, so a feeder notices a session that stopped providing.
    bool waitForSpace(std::size_t capacity, std::chrono::steady_clock::duration timeout) const;

    // Queues a frame while the buffer is `ready`; afterwards frames are dropped.
    void push(const std::shared_ptr<avwrap::Frame>& frame);
    // No more frames: the queued ones are still provided, then the end.
    void finish();

    std::vector<std::shared_ptr<FrameReceiver>> frameReceivers() const override;
    void setFrameReceivers(std::vector<std::shared_ptr<FrameReceiver>> receivers) override;

    void setWakeup(std::shared_ptr<Wakeup> wakeup) override;

    bool isReady() const override;
    bool isFinished() const override;

    // Blocks until no frame is queued (true), or until `releaseWaiters()` was called
    // with frames still queued (false). Without polling: `provide()` signals each
    // frame it takes.
    bool waitUntilEmpty();
    // Ends every wait, now and later, for a buffer that nobody will drain any more
    // (its session ended).
    void releaseWaiters();
    // Releases the waiters.
    void sessionDidFail() override { releaseWaiters(); }

    // Hands the oldest frame to every receiver (stamping pts with the count of
    // deliveries when it has none), or, once finishing and empty, the end.
    void provide() override;

private:
    FrameBuffer() = default;

    // Wakes `waitForSpace`; called without the record's lock.
    void spaceChanged() const;
    // Wakes the session's loop: the buffer may have become ready. Without the
    // record's lock.
    void readinessChanged() const;

    struct Record : sturdel::Synchronized<Record> {
        sturdel::Atomic<State> state { State::ready, lock() };
        sturdel::Atomic<avwrap::ReusedQueue<std::shared_ptr<avwrap::Frame>>> frames { {}, lock() };
        sturdel::Atomic<std::vector<std::shared_ptr<FrameReceiver>>> frameReceivers { {}, lock() };
        sturdel::Atomic<std::int64_t> providedFrameCount { 0, lock() };
        sturdel::Atomic<std::shared_ptr<Wakeup>> wakeup { nullptr, lock() };
    };
    mutable Record m_synchronized;

    // Taken before the record's lock, never after it: a waiter tests the queue
    // under both, a notifier takes only this one.
    mutable std::mutex m_spaceMutex;
    mutable std::condition_variable m_spaceCondition;
    // The receivers of the delivery in progress: only `provide()` uses it, and
    // deliveries never overlap. Emptied after each delivery, its storage kept.
    std::vector<std::shared_ptr<FrameReceiver>> m_delivery;
    bool m_waitersReleased = false; // under m_spaceMutex
};

std::string_view name(FrameBuffer::State state);

}
