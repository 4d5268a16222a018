#pragma once

#include "Media/Media.hpp"
#include "Media/Reader/Output.hpp"
#include "Media/Reader/Reader.hpp"
#include "Media/Writer/Input.hpp"
#include "Media/Writer/Writer.hpp"

#include "Internal/Extension/SampleBuffer.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Support/Wait.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mediatest {

inline media::SampleBufferPtr makeSample(double seconds, int side = 16)
{
    std::shared_ptr<platform::media::PixelBuffer> pixels;
    platform::media::PixelBuffer::create(side, side, platform::media::kCVPixelFormatType_32ARGB, nullptr, pixels);
    return internal::CMSampleBuffer::create(pixels, seconds);
}

// Collects the media library's log lines; installed for one test at a time.
class CapturingLogger final : public media::Logger {
public:
    struct Line {
        std::string level;
        std::string text;
    };

    void logDebug(const media::LogMessage& message) override { add("debug", message); }
    void logInfo(const media::LogMessage& message) override { add("info", message); }
    void logEvent(const media::LogMessage& message) override { add("event", message); }
    void logWarning(const media::LogMessage& message) override { add("warning", message); }
    void logError(const media::LogMessage& message) override { add("error", message); }

    std::vector<Line> lines() const
    {
        std::lock_guard guard(m_mutex);
        return m_lines;
    }
    std::vector<std::string> texts(const std::string& level) const
    {
        std::vector<std::string> result;
        for (const auto& line : lines())
            if (line.level == level)
                result.push_back(line.text);
        return result;
    }
    bool contains(const std::string& level, const std::string& text) const
    {
        for (const auto& line : lines())
            if (line.level == level && line.text == text)
                return true;
        return false;
    }

private:
    void add(std::string level, const media::LogMessage& message)
    {
        auto text = message();
        std::lock_guard guard(m_mutex);
        m_lines.push_back({ std::move(level), std::move(text) });
    }

    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

// Installs a capturing logger for the scope of a test.
class LoggerScope {
public:
    LoggerScope() : logger(std::make_shared<CapturingLogger>()) { media::Media::setLogger(logger); }
    ~LoggerScope() { media::Media::setLogger(nullptr); }
    std::shared_ptr<CapturingLogger> logger;
};

class FakeOutput final : public media::Output {
public:
    static std::shared_ptr<FakeOutput> make(std::shared_ptr<const media::OutputSourceInfo> info)
    {
        return std::shared_ptr<FakeOutput>(new FakeOutput(info));
    }

private:
    explicit FakeOutput(std::shared_ptr<const media::OutputSourceInfo> info)
        : Output(Mediator::make(), Source::make(std::move(info)))
    {
    }
};

// A reader of a fixed list of samples. By default its start reports `reading` and its
// cancel `cancelled`; tests replace `onStart`, `onCancel` or `onRead` to misbehave.
// When the list runs out, a read reports `finished` and gives no sample.
class FakeReader final : public media::Reader {
public:
    static std::shared_ptr<FakeReader> make(std::vector<media::SampleBufferPtr> samples = {}, double duration = 3.0,
        std::optional<double> frameRate = 10.0, std::optional<platform::graphics::Size> size = platform::graphics::Size { 16, 16 },
        std::string typeName = "FakeReader")
    {
        auto output = FakeOutput::make(media::OutputSourceInfo::make(size, frameRate));
        auto reader = std::shared_ptr<FakeReader>(new FakeReader(output, duration, std::move(typeName)));
        reader->initialize();
        std::weak_ptr<FakeReader> weakReader = reader;
        reader->mediator()->start = [weakReader] {
            if (auto self = weakReader.lock()) {
                ++self->startCalls;
                if (self->onStart)
                    self->onStart(*self);
                else
                    self->report(State::reading);
            }
        };
        reader->mediator()->cancel = [weakReader] {
            if (auto self = weakReader.lock()) {
                ++self->cancelCalls;
                if (self->onCancel)
                    self->onCancel(*self);
                else
                    self->report(State::cancelled);
            }
        };
        output->mediator()->read = [weakReader]() -> media::SampleBufferPtr {
            auto self = weakReader.lock();
            if (!self)
                return nullptr;
            ++self->readCalls;
            if (self->onRead)
                return self->onRead(*self);
            return self->next();
        };
        for (auto& sample : samples)
            reader->m_samples.push_back(std::move(sample));
        return reader;
    }

    std::string typeName() const override { return m_typeName; }

    void report(State state, std::exception_ptr error = nullptr) { mediator()->state(state, std::move(error)); }

    // The next queued sample; `finished` when none is left. Runs under the mediator lock.
    media::SampleBufferPtr next()
    {
        if (m_samples.empty()) {
            report(State::finished);
            return nullptr;
        }
        auto sample = m_samples.front();
        m_samples.pop_front();
        return sample;
    }

    std::function<void(FakeReader&)> onStart;
    std::function<void(FakeReader&)> onCancel;
    std::function<media::SampleBufferPtr(FakeReader&)> onRead;
    std::atomic<int> startCalls { 0 };
    std::atomic<int> cancelCalls { 0 };
    std::atomic<int> readCalls { 0 };

private:
    FakeReader(std::shared_ptr<FakeOutput> output, double duration, std::string typeName)
        : Reader(Mediator::make(), Source::make(media::ReaderSourceInfo::make(platform::media::MediaTime::makeWithSeconds(duration, 1000))), std::move(output))
        , m_typeName(std::move(typeName))
    {
    }

    std::string m_typeName;
    std::deque<media::SampleBufferPtr> m_samples;
};


// An input that takes every sample unless `onWrite` says otherwise, and keeps them.
class FakeInput final : public media::Input {
public:
    static std::shared_ptr<FakeInput> make(std::string typeName = "FakeInput")
    {
        auto input = std::shared_ptr<FakeInput>(new FakeInput(std::move(typeName)));
        std::weak_ptr<FakeInput> weakInput = input;
        input->mediator()->write = [weakInput](const media::SampleBufferPtr& sample) {
            auto self = weakInput.lock();
            if (!self)
                return false;
            ++self->writeCalls;
            bool taken = self->onWrite ? self->onWrite(*self, sample) : true;
            if (taken) {
                std::lock_guard guard(self->m_mutex);
                self->m_written.push_back(sample);
            }
            return taken;
        };
        return input;
    }

    std::string typeName() const override { return m_typeName; }
    void report(State state) { mediator()->state(state); }
    void reportProgress(double progress) { mediator()->progress(progress); }
    std::vector<media::SampleBufferPtr> written() const
    {
        std::lock_guard guard(m_mutex);
        return m_written;
    }

    std::function<bool(FakeInput&, const media::SampleBufferPtr&)> onWrite;
    std::atomic<int> writeCalls { 0 };

private:
    explicit FakeInput(std::string typeName) : Input(Mediator::make()), m_typeName(std::move(typeName)) { }

    std::string m_typeName;
    mutable std::mutex m_mutex;
    std::vector<media::SampleBufferPtr> m_written;
};

// A writer whose mediator keeps its defaults unless a test installs operations
// (counting calls). Handed out so that releasing it cancels it.
class FakeWriter final : public media::Writer {
public:
    static std::shared_ptr<FakeWriter> make(std::shared_ptr<FakeInput> input = nullptr, bool countingOperations = true, std::string typeName = "FakeWriter")
    {
        if (!input)
            input = FakeInput::make();
        return makeWriter<FakeWriter>(
            [countingOperations](const std::shared_ptr<FakeWriter>& writer) {
                if (!countingOperations)
                    return;
                std::weak_ptr<FakeWriter> weakWriter = writer;
                writer->mediator()->start = [weakWriter] {
                    if (auto self = weakWriter.lock()) {
                        ++self->startCalls;
                        self->onStart ? self->onStart(*self) : self->report(State::writing);
                    }
                };
                writer->mediator()->stop = [weakWriter] {
                    if (auto self = weakWriter.lock()) {
                        ++self->stopCalls;
                        self->onStop ? self->onStop(*self) : self->report(State::finished);
                    }
                };
                writer->mediator()->cancel = [weakWriter] {
                    if (auto self = weakWriter.lock()) {
                        ++self->cancelCalls;
                        self->onCancel ? self->onCancel(*self) : self->report(State::cancelled);
                    }
                };
            },
            input, std::move(typeName));
    }

    std::string typeName() const override { return m_typeName; }
    void report(State state, std::exception_ptr error = nullptr) { mediator()->state(state, std::move(error)); }
    FakeInput& fakeInput() const { return static_cast<FakeInput&>(*input()); }

    std::function<void(FakeWriter&)> onStart;
    std::function<void(FakeWriter&)> onStop;
    std::function<void(FakeWriter&)> onCancel;
    std::atomic<int> startCalls { 0 };
    std::atomic<int> stopCalls { 0 };
    std::atomic<int> cancelCalls { 0 };

    // Public for `makeWriter`; no one else holds a `Making`.
    FakeWriter(const Making& making, std::shared_ptr<FakeInput> input, std::string typeName)
        : Writer(making, Mediator::make(), std::move(input))
        , m_typeName(std::move(typeName))
    {
    }

private:
    std::string m_typeName;
};

using support::waitUntil;

}
