#pragma once

#include "Avwrap/Recycling.hpp"
#include "Avwrap/Transcode/Session/FrameReceiver.hpp"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace avwrap {
class Frame;
}

namespace quillex {

// Runs a frame receiver (an encoding stream) on a thread of its own behind a
// short queue, so a session filters the next frame while the previous one is
// encoded: a GIF pass then uses two cores. The stage goes between a graph output
// and the stream (the output's receiver, and the session's, is the stage; the
// stream keeps the output as its provider to configure from).
//
// Frames are handed over by reference to their data (copied into frame objects
// of the stage's own), so the graph's sink can fill its frame object again at
// once. The session's thread waits only while the queue is full. `finish()`
// returns once everything queued has been received and the end passed on, so
// after a finished session the owner may flush the file as before. The first
// error of the wrapped receiver is thrown by the next `receive()` or `finish()`;
// frames queued after it are dropped.
//
// Threads: `receive()` and `finish()` come from one thread at a time (the
// session's); `isFinished()` from any. The wrapped receiver is only called on the
// stage's thread, which ends with the stage (queued frames are then dropped).
class EncodingStage final : public FrameReceiver {
public:
    static std::shared_ptr<EncodingStage> make(std::shared_ptr<FrameReceiver> receiver, std::size_t depth = 4);
    ~EncodingStage() override;
    EncodingStage(const EncodingStage&) = delete;
    EncodingStage& operator=(const EncodingStage&) = delete;

    const std::shared_ptr<FrameReceiver>& receiver() const { return m_receiver; }

    std::shared_ptr<FrameProvider> frameProvider() const override { return m_provider.lock(); }
    void setFrameProvider(const std::shared_ptr<FrameProvider>& provider) override { m_provider = provider; }

    // The end has been passed on to the wrapped receiver.
    bool isFinished() const override;
    void receive(const std::shared_ptr<avwrap::Frame>& frame) override;
    void finish() override;

private:
    EncodingStage(std::shared_ptr<FrameReceiver> receiver, std::size_t depth);
    void run();
    // Under `m_mutex`.
    void rethrowFailure() const;

    std::shared_ptr<FrameReceiver> m_receiver;
    std::weak_ptr<FrameProvider> m_provider;
    const std::size_t m_depth;
    // The calling thread's own: where the handed-over references go.
    avwrap::Recycler<avwrap::Frame> m_frames;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // Under `m_mutex`. A null entry is the end.
    avwrap::ReusedQueue<std::shared_ptr<avwrap::Frame>> m_queue;
    bool m_endQueued = false;
    bool m_finished = false;
    bool m_stopping = false;
    std::exception_ptr m_failure;

    std::thread m_thread;
};

}
