#include "Avwrap/Transcode/Session/FrameBuffer.hpp"

#include "Avwrap/Frame.hpp"
#include "Avwrap/Transcode/Session/FrameReceiver.hpp"
#include "Avwrap/Transcode/Session/Verbose.hpp"
#include "Avwrap/Transcode/Session/Wakeup.hpp"

namespace quillex {

std::string_view name(FrameBuffer::State state)
{
    switch (state) {
    case FrameBuffer::State::ready:
        return "ready";
    case FrameBuffer::State::finishing:
        return "finishing";
    case FrameBuffer::State::finished:
        return "finished";
    }
    return "unknown";
}

FrameBuffer::State FrameBuffer::state() const
{
    return m_synchronized.state.get();
}

void FrameBuffer::setState(State state)
{
    m_synchronized.state.set(state);
    spaceChanged();
    readinessChanged();
}

std::deque<std::shared_ptr<avwrap::Frame>> FrameBuffer::frames() const
{
    return m_synchronized.atomic([](Record& record) {
        const auto& queue = record.frames.unwrapped();
        return std::deque<std::shared_ptr<avwrap::Frame>>(queue.begin(), queue.end());
    });
}

void FrameBuffer::setFrames(std::deque<std::shared_ptr<avwrap::Frame>> frames)
{
    m_synchronized.atomic([&](Record& record) {
        auto& queue = record.frames.unwrapped();
        queue.clear();
        for (auto& frame : frames)
            queue.push(std::move(frame));
    });
    spaceChanged();
    readinessChanged();
}

std::size_t FrameBuffer::size() const
{
    return m_synchronized.atomic([](Record& record) { return record.frames.unwrapped().size(); });
}

bool FrameBuffer::waitForSpace(std::size_t capacity, std::chrono::steady_clock::duration timeout) const
{
    std::unique_lock guard(m_spaceMutex);
    return m_spaceCondition.wait_for(guard, timeout, [&] {
        return m_synchronized.atomic([&](Record& record) {
            return record.frames.unwrapped().size() < capacity || record.state.unwrapped() != State::ready;
        });
    });
}

void FrameBuffer::setWakeup(std::shared_ptr<Wakeup> wakeup)
{
    m_synchronized.wakeup.set(std::move(wakeup));
}

void FrameBuffer::readinessChanged() const
{
    // A copy: the session may hand the buffer another wake-up meanwhile.
    if (auto wakeup = m_synchronized.wakeup.get())
        wakeup->signal();
}

void FrameBuffer::spaceChanged() const
{
    // Taken and released before the wake-up: a waiter that has just found no
    // space is then already waiting, so the wake-up cannot fall between.
    { std::lock_guard guard(m_spaceMutex); }
    m_spaceCondition.notify_all();
}

std::vector<std::shared_ptr<FrameReceiver>> FrameBuffer::frameReceivers() const
{
    return m_synchronized.frameReceivers.get();
}

void FrameBuffer::setFrameReceivers(std::vector<std::shared_ptr<FrameReceiver>> receivers)
{
    m_synchronized.frameReceivers.set(std::move(receivers));
}

void FrameBuffer::push(const std::shared_ptr<avwrap::Frame>& frame)
{
    // The state test and the append are one step, so a buffer that finished
    // meanwhile on another thread never keeps a frame.
    auto wakeup = m_synchronized.atomic([&](Record& record) -> std::shared_ptr<Wakeup> {
        if (record.state.unwrapped() != State::ready)
            return nullptr;
        record.frames.unwrapped().push(frame);
        return record.wakeup.unwrapped();
    });
    if (wakeup)
        wakeup->signal();
}

void FrameBuffer::finish()
{
    m_synchronized.atomic([](Record& record) {
        if (record.state.unwrapped() == State::ready)
            record.state.unwrapped() = State::finishing;
    });
    spaceChanged();
    readinessChanged();
}

bool FrameBuffer::isReady() const
{
    return m_synchronized.atomic([](Record& record) {
        return !record.frames.unwrapped().empty() || record.state.unwrapped() == State::finishing;
    });
}

bool FrameBuffer::isFinished() const
{
    return m_synchronized.atomic([](Record& record) {
        return record.frames.unwrapped().empty() && record.state.unwrapped() == State::finished;
    });
}

void FrameBuffer::provide()
{
    detail::verbose([&] { return detail::stateLine("👏 Getting frame with ", name(state())); });

    auto& record = m_synchronized;
    auto& lock = *record.lock();
    auto release = lock.scoped();
    auto& state = record.state.unwrapped();
    if (state == State::finished)
        return;
    std::shared_ptr<avwrap::Frame> frame;
    auto& frames = record.frames.unwrapped();
    if (!frames.empty())
        frame = frames.pop();
    if (!frame && state != State::finishing)
        return;
    const auto& receivers = record.frameReceivers.unwrapped();
    m_delivery.assign(receivers.begin(), receivers.end());
    auto& count = record.providedFrameCount.unwrapped();
    if (frame && !frame->pts())
        frame->setPts(count);
    ++count;

    // Delivered without the lock: a receiver may encode for a while, and the
    // producer keeps pushing meanwhile. The lock is taken back also on a throw.
    lock.unlocked([&] {
        struct Clear {
            std::vector<std::shared_ptr<FrameReceiver>>& receivers;
            ~Clear() { receivers.clear(); }
        } clear { m_delivery };
        if (frame)
            spaceChanged();
        for (const auto& receiver : m_delivery) {
            if (frame)
                receiver->receive(frame);
            else
                receiver->finish();
        }
    });
    if (!frame && state == State::finishing)
        state = State::finished;
}

}

namespace quillex {

bool FrameBuffer::waitUntilEmpty()
{
    std::unique_lock guard(m_spaceMutex);
    auto isEmpty = [&] { return m_synchronized.atomic([](Record& record) { return record.frames.unwrapped().empty(); }); };
    m_spaceCondition.wait(guard, [&] { return m_waitersReleased || isEmpty(); });
    return isEmpty();
}

void FrameBuffer::releaseWaiters()
{
    {
        std::lock_guard guard(m_spaceMutex);
        m_waitersReleased = true;
    }
    m_spaceCondition.notify_all();
}

}
