#pragma once

#include "Support/OutputCapture.hpp"
#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/Wait.hpp"

#include "Avwrap/Frame.hpp"
#include "Avwrap/Transcode/Filter/FilterGraph.hpp"
#include "Avwrap/Transcode/Filter/InputFilter.hpp"
#include "Avwrap/Transcode/Filter/OutputFilter.hpp"
#include "Avwrap/Transcode/Session/FrameProvider.hpp"
#include "Avwrap/Transcode/Session/FrameReceiver.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillex::test {

using support::TemporaryDirectory;
using support::run;
using support::ffmpeg;
using support::ffprobe;

std::vector<std::uint8_t> readFile(const std::string& path);

// Everything written to standard output while alive (the log bridge prints there).
class StandardOutputCapture {
public:
    StandardOutputCapture();
    ~StandardOutputCapture();
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;
    // Waits for the log's queue, stops capturing and returns the lines printed.
    std::vector<std::string> finish();

private:
    std::optional<support::OutputCapture> m_capture;
};

// The log at `verbose` while alive, with the previous level restored after.
class VerboseLog {
public:
    VerboseLog();
    ~VerboseLog();

private:
    int m_previous;
};

// A 32ARGB frame whose colours depend on `seed`; pts absent unless given.
std::shared_ptr<avwrap::Frame> makeArgbFrame(int width, int height, int seed, std::optional<std::int64_t> pts = std::nullopt);

// A graph "null" between one video source "in" (argb, time base 1/100) and one
// unrestricted sink "out", with its input and output nodes.
struct NullGraph {
    std::shared_ptr<FilterGraph> graph;
    std::shared_ptr<InputFilter> input;
    std::shared_ptr<OutputFilter> output;
};
// `sinkFormats` restricts the sink (the graph then converts).
NullGraph makeNullGraph(int width, int height, const std::vector<avwrap::PixelFormat>& sinkFormats = {});

// The error thrown by the test doubles.
struct TestError : std::runtime_error {
    explicit TestError(const std::string& text) : std::runtime_error(text) { }
};

// A receiver that records what it gets; safe to read from another thread.
class RecordingReceiver : public FrameReceiver {
public:
    static std::shared_ptr<RecordingReceiver> make(std::string name = {}, std::vector<std::string>* journal = nullptr)
    {
        return std::make_shared<RecordingReceiver>(std::move(name), journal);
    }
    RecordingReceiver(std::string name, std::vector<std::string>* journal) : m_name(std::move(name)), m_journal(journal) { }

    std::shared_ptr<FrameProvider> frameProvider() const override { return m_provider.lock(); }
    void setFrameProvider(const std::shared_ptr<FrameProvider>& provider) override { m_provider = provider; }
    bool isFinished() const override { return finished.load(); }

    void receive(const std::shared_ptr<avwrap::Frame>& frame) override;
    void finish() override;

    std::vector<std::shared_ptr<avwrap::Frame>> frames() const;

    // Set before use: makes `receive` or `finish` throw TestError with this text.
    std::string throwOnReceive;
    std::string throwOnFinish;
    // Called first by `finish`, on the finishing thread.
    std::function<void()> onFinish;
    std::atomic<int> finishCount { 0 };
    std::atomic<bool> finished { false };

private:
    std::string m_name;
    std::vector<std::string>* m_journal;
    std::weak_ptr<FrameProvider> m_provider;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<avwrap::Frame>> m_frames;
};

// A provider that delivers `count` frames, then its end; may throw instead.
class ScriptedProvider : public FrameProvider {
public:
    static std::shared_ptr<ScriptedProvider> make(int count) { return std::make_shared<ScriptedProvider>(count); }
    explicit ScriptedProvider(int count) : m_remaining(count) { }

    std::vector<std::shared_ptr<FrameReceiver>> frameReceivers() const override { return m_receivers; }
    void setFrameReceivers(std::vector<std::shared_ptr<FrameReceiver>> receivers) override { m_receivers = std::move(receivers); }
    bool isReady() const override { return !m_finished.load(); }
    bool isFinished() const override { return m_finished.load(); }
    void provide() override;

    std::string throwOnProvide;
    std::atomic<int> provideCount { 0 };

private:
    std::vector<std::shared_ptr<FrameReceiver>> m_receivers;
    std::atomic<int> m_remaining;
    std::atomic<bool> m_finished { false };
};

// Waits until `condition` holds, polling, at most `bound`.
using support::waitUntil;

// Aborts the process with `what` unless disarmed within `bound`: a deadlock
// cannot be failed from the blocked thread itself.
class Watchdog {
public:
    Watchdog(std::chrono::milliseconds bound, std::string what);
    ~Watchdog();

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_disarmed = false;
    std::thread m_thread;
};

}
