#include "Avwrap/Transcode/Session/FrameBuffer.hpp"

#include "Avwrap/Frame.hpp"
#include "Avwrap/Transcode/Session/FrameReceiver.hpp"
#include "Avwrap/Transcode/Session/Verbose.hpp"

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
}

std::deque<std::shared_ptr<avwrap::Frame>> FrameBuffer::frames() const
{
    return m_synchronized.frames.get();
}

void FrameBuffer::setFrames(std::deque<std::shared_ptr<avwrap::Frame>> frames)
{
    m_synchronized.frames.set(std::move(frames));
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
    m_synchronized.atomic([&](Record& record) {
        if (record.state.unwrapped() == State::ready)
            record.frames.unwrapped().push_back(frame);
    });
}

void FrameBuffer::finish()
{
    m_synchronized.atomic([](Record& record) {
        if (record.state.unwrapped() == State::ready)
            record.state.unwrapped() = State::finishing;
    });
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
    if (!frames.empty()) {
        frame = std::move(frames.front());
        frames.pop_front();
    }
    if (!frame && state != State::finishing)
        return;
    auto receivers = record.frameReceivers.unwrapped();
    auto& count = record.providedFrameCount.unwrapped();
    if (frame && !frame->pts())
        frame->setPts(count);
    ++count;

    // Delivered without the lock: a receiver may encode for a while, and the
    // producer keeps pushing meanwhile. The lock is taken back also on a throw.
    lock.unlocked([&] {
        if (frame) {
            // Taken: a writer waiting for room may go on while the frame is delivered.
            std::lock_guard guard(m_waitMutex);
            m_taken.notify_all();
        }
        for (const auto& receiver : receivers) {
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
    std::unique_lock lock(m_waitMutex);
    auto isEmpty = [&] { return m_synchronized.atomic([](Record& record) { return record.frames.unwrapped().empty(); }); };
    m_taken.wait(lock, [&] { return m_waitersReleased || isEmpty(); });
    return isEmpty();
}

void FrameBuffer::releaseWaiters()
{
    std::lock_guard guard(m_waitMutex);
    m_waitersReleased = true;
    m_taken.notify_all();
}

}
