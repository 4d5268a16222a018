#include "Avwrap/Transcode/Session/EncodingStage.hpp"

#include "Avwrap/Frame.hpp"
#include "Avwrap/Result.hpp"
#include "Platform/Foundation/StageClock.hpp"

#include <pthread.h>

namespace quillex {

EncodingStage::EncodingStage(std::shared_ptr<FrameReceiver> receiver, std::size_t depth)
    : m_receiver(std::move(receiver))
    , m_depth(depth == 0 ? 1 : depth)
    // Every queued frame, the one being received, and the one being handed over.
    , m_frames(m_depth + 2)
{
    // Made now: how many are in flight at once depends on which thread is ahead.
    m_frames.fill([] { return avwrap::Frame::make(); });
    // The frames and the end.
    m_queue.reserve(m_depth + 1);
}

std::shared_ptr<EncodingStage> EncodingStage::make(std::shared_ptr<FrameReceiver> receiver, std::size_t depth)
{
    std::shared_ptr<EncodingStage> stage(new EncodingStage(std::move(receiver), depth));
    stage->m_thread = std::thread([stage = stage.get()] {
        pthread_setname_np(pthread_self(), "EncodingStage");
        stage->run();
    });
    return stage;
}

EncodingStage::~EncodingStage()
{
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool EncodingStage::isFinished() const
{
    std::lock_guard guard(m_mutex);
    return m_finished;
}

void EncodingStage::rethrowFailure() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void EncodingStage::receive(const std::shared_ptr<avwrap::Frame>& frame)
{
    {
        std::lock_guard guard(m_mutex);
        rethrowFailure();
        if (m_endQueued)
            return;
    }
    auto copy = m_frames.take([] { return avwrap::Frame::make(); }, [](avwrap::Frame& kept) { kept.unref(); });
    avwrap::handle(av_frame_ref(copy->pointer(), frame->pointer()), false, false, std::nullopt);
    std::unique_lock guard(m_mutex);
    {
        platform::foundation::StageClock::Span waiting(platform::foundation::StageClock::Stage::queueWait);
        m_changed.wait(guard, [&] { return m_queue.size() < m_depth || m_failure; });
    }
    rethrowFailure();
    m_queue.push(std::move(copy));
    guard.unlock();
    m_changed.notify_all();
}

void EncodingStage::finish()
{
    std::unique_lock guard(m_mutex);
    if (!m_endQueued) {
        m_queue.push(nullptr);
        m_endQueued = true;
        m_changed.notify_all();
    }
    m_changed.wait(guard, [&] { return m_finished || m_failure; });
    rethrowFailure();
}

void EncodingStage::run()
{
    std::unique_lock guard(m_mutex);
    for (;;) {
        m_changed.wait(guard, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        auto frame = m_queue.pop();
        const bool failed = m_failure != nullptr;
        guard.unlock();
        // A slot is free: the session's thread may queue the next frame now.
        m_changed.notify_all();
        std::exception_ptr failure;
        if (!failed) {
            try {
                platform::foundation::StageClock::Span encoding(platform::foundation::StageClock::Stage::encode);
                if (frame)
                    m_receiver->receive(frame);
                else
                    m_receiver->finish();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        const bool end = !frame;
        // Back to the calling thread's keeper, which empties it before use (the
        // receiver may still hold it; then the keeper leaves it alone).
        frame.reset();
        guard.lock();
        if (failure && !m_failure)
            m_failure = failure;
        if (end && !failure && !failed)
            m_finished = true;
        m_changed.notify_all();
    }
}

}
