#include "CaptorFakes.hpp"
#include "Fakes.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Provider/Provider.Recorder.hpp"
#include "Media/Recorder/Recorder.hpp"
#include "Media/Writer/Writer.Asset.hpp"

#include "Support/EventLoop.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace { namespace TAVRO_TEST_FILE {

using namespace mediatest;
using namespace std::chrono_literals;
using media::Recorder;
using State = media::Recorder::State;
using CaptorState = media::Captor::State;
using WriterState = media::Writer::State;

// A recorder over a counting captor and writer that note every partner call in order.
struct Rig {
    std::vector<std::string> calls;
    std::shared_ptr<TestCaptor> captor;
    std::shared_ptr<FakeWriter> writer;
    std::shared_ptr<Recorder> recorder;
    std::vector<State> states;
    bool completed = false;
    platform::reactive::DisposablePtr subscription;

    Rig()
    {
        captor = TestCaptor::make(
            [this](TestCaptor& self) {
                calls.push_back("captor.start");
                self.report(CaptorState::capturing);
            },
            [this](TestCaptor& self) {
                calls.push_back("captor.stop");
                self.report(CaptorState::idle);
            });
        writer = FakeWriter::make();
        writer->onStart = [this](FakeWriter& self) {
            calls.push_back("writer.start");
            self.report(WriterState::writing);
        };
        // A stop finishes later, as a movie writer does.
        writer->onStop = [this](FakeWriter&) { calls.push_back("writer.stop"); };
        writer->onCancel = [this](FakeWriter& self) {
            calls.push_back("writer.cancel");
            self.report(WriterState::cancelled);
        };
        recorder = Recorder::make(captor, writer);
        subscription = recorder->reactiveState()->signal().observe(platform::reactive::Handlers<State, platform::reactive::NoError> {
            .value = [this](const State& state) { states.push_back(state); },
            .completed = [this] { completed = true; },
        });
    }
    ~Rig() { subscription->dispose(); }

    std::string errorText() const { return media::describeError(recorder->error()); }
};

std::vector<std::string> updatingLines(const CapturingLogger& logger)
{
    std::vector<std::string> lines;
    for (auto& text : logger.texts("info"))
        if (text.starts_with("Recorder updating state"))
            lines.push_back(text);
    return lines;
}

TEST(Recorder, PartnersAreCalledInOrder)
{
    Rig rig;
    LoggerScope scope;
    rig.recorder->start();
    EXPECT_EQ(rig.recorder->state(), State::recording);
    EXPECT_EQ(rig.calls, (std::vector<std::string> {"writer.start", "captor.start"}));
    rig.recorder->start();
    rig.recorder->stop();
    EXPECT_EQ(rig.recorder->state(), State::finishing);
    EXPECT_EQ(rig.calls, (std::vector<std::string> {"writer.start", "captor.start", "writer.stop", "captor.stop"}));
    rig.writer->report(WriterState::finished);
    EXPECT_EQ(rig.recorder->state(), State::finished);
    EXPECT_EQ(rig.states, (std::vector {State::recording, State::finishing, State::finished}));
    EXPECT_TRUE(rig.completed);
    EXPECT_EQ(updatingLines(*scope.logger), (std::vector<std::string> {"Recorder updating state from: ready, to: recording",
                                                "Recorder updating state from: recording, to: finishing",
                                                "Recorder updating state from: finishing, to: finished"}));

    Rig cancelled;
    cancelled.recorder->start();
    cancelled.recorder->cancel();
    EXPECT_EQ(cancelled.recorder->state(), State::cancelled);
    EXPECT_EQ(cancelled.calls, (std::vector<std::string> {"writer.start", "captor.start", "writer.cancel", "captor.stop"}));
    EXPECT_EQ(cancelled.states, (std::vector {State::recording, State::cancelled}));
    EXPECT_TRUE(cancelled.completed);
}

TEST(Recorder, CancelWhileReadyTouchesNoPartner)
{
    Rig rig;
    LoggerScope scope;
    rig.recorder->stop();
    EXPECT_EQ(rig.recorder->state(), State::ready);
    rig.recorder->cancel();
    EXPECT_EQ(rig.recorder->state(), State::cancelled);
    EXPECT_TRUE(rig.calls.empty());
    EXPECT_EQ(rig.states, std::vector {State::cancelled});
    EXPECT_TRUE(rig.completed);
    EXPECT_EQ(updatingLines(*scope.logger), (std::vector<std::string> {"Recorder updating state from: ready, to: cancelling",
                                                "Recorder updating state from: cancelling, to: cancelled"}));
    rig.recorder->cancel();
    rig.recorder->start();
    EXPECT_EQ(rig.recorder->state(), State::cancelled);
}

TEST(Recorder, PartnerStatesThatBreakTheRecording)
{
    struct Case {
        std::string name;
        std::function<void(Rig&)> act;
        State outcome;
        std::string error;
        std::vector<std::string> partnerCalls;
    };
    const Case cases[] = {
        {"captor interrupted while recording finishes",
            [](Rig& rig) {
                rig.recorder->start();
                rig.captor->report(CaptorState::interrupted, std::make_exception_ptr(std::runtime_error("display gone")));
                rig.writer->report(WriterState::finished);
            },
            State::finished, "nil", {"writer.start", "captor.start", "writer.stop"}},
        {"captor interrupted before start",
            [](Rig& rig) { rig.captor->report(CaptorState::interrupted); }, State::failed,
            "unexpectedCaptorState(expected: idle, actual: interrupted)", {}},
        {"writer finished while recording",
            [](Rig& rig) {
                rig.recorder->start();
                rig.writer->report(WriterState::finished);
            },
            State::failed, "unexpectedWriterState(expected: writing, actual: finished)",
            {"writer.start", "captor.start", "captor.stop"}},
        {"writer failed",
            [](Rig& rig) {
                rig.recorder->start();
                rig.writer->report(WriterState::failed, std::make_exception_ptr(std::runtime_error("disk full")));
            },
            State::failed, "writer(reason: disk full)", {"writer.start", "captor.start", "captor.stop"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Rig rig;
        LoggerScope scope;
        test.act(rig);
        EXPECT_EQ(rig.recorder->state(), test.outcome);
        EXPECT_EQ(rig.errorText(), test.error);
        EXPECT_EQ(rig.calls, test.partnerCalls);
        EXPECT_TRUE(rig.completed);
        if (test.outcome == State::failed) {
            EXPECT_EQ(scope.logger->texts("error").back(), "Recorder was interrupted with error: " + test.error);
            // Errors after the end change nothing.
            rig.writer->report(WriterState::failed, std::make_exception_ptr(std::runtime_error("later")));
            rig.captor->report(CaptorState::capturing);
            EXPECT_EQ(rig.errorText(), test.error);
        }
    }
}

TEST(Recorder, SamplesWhoseTimeDoesNotIncreaseAreDropped)
{
    Rig rig;
    rig.recorder->start();
    LoggerScope scope;
    for (double seconds : {1.0, 3.0, 2.0, 2.5, 4.0})
        rig.captor->deliver(makeSample(seconds));
    std::vector<double> written;
    for (auto& sample : rig.writer->fakeInput().written())
        written.push_back(sample->presentationTimeStamp().seconds());
    EXPECT_EQ(written, (std::vector {1.0, 3.0, 4.0}));
    auto info = scope.logger->texts("info");
    EXPECT_EQ(std::count(info.begin(), info.end(), "The captured sample pts: 2.000 has invalid timestamp and will be dropped."), 1);
    EXPECT_EQ(std::count(info.begin(), info.end(), "The captured sample pts: 2.500 has invalid timestamp and will be dropped."), 1);
    // The health line comes with the first sample and not again within the second,
    // at debug level: a line a second is no news.
    auto debug = scope.logger->texts("debug");
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "Recorder health check…"), 1);
    EXPECT_EQ(std::count(info.begin(), info.end(), "Recorder health check…"), 0);
}

TEST(Recorder, RefusedSamplesAreLoggedAndDropped)
{
    Rig rig;
    rig.recorder->start();
    LoggerScope scope;
    rig.writer->fakeInput().onWrite = [](FakeInput&, const media::SampleBufferPtr&) { return false; };
    rig.captor->deliver(makeSample(1.25));
    EXPECT_EQ(scope.logger->texts("info").back(), "Sample pts: 1.250 couldn't be written into FakeWriter and was dropped.");
}

TEST(Recorder, AWriterRefusingFrameAfterFrameIsLoggedOnceWhenItStartsAndOnceWhenItEnds)
{
    Rig rig;
    rig.recorder->start();
    LoggerScope scope;
    bool refusing = false;
    rig.writer->fakeInput().onWrite = [&refusing](FakeInput&, const media::SampleBufferPtr&) { return !refusing; };
    // Taken, refused five times, taken, refused once, taken twice.
    const std::vector<std::pair<double, bool>> samples {{1.0, false}, {1.1, true}, {1.2, true}, {1.3, true}, {1.4, true},
        {1.5, true}, {1.6, false}, {1.7, true}, {1.8, false}, {1.9, false}};
    for (auto [seconds, refused] : samples) {
        refusing = refused;
        rig.captor->deliver(makeSample(seconds));
    }
    std::vector<std::string> lines;
    for (auto& text : scope.logger->texts("info"))
        if (text.find("couldn't be written") != std::string::npos)
            lines.push_back(text);
    EXPECT_EQ(lines, (std::vector<std::string> {
                         "Sample pts: 1.100 couldn't be written into FakeWriter and was dropped.",
                         "5 samples up to pts: 1.500 couldn't be written into FakeWriter and were dropped.",
                         "Sample pts: 1.700 couldn't be written into FakeWriter and was dropped.",
                     }));
}

// A movie writer that stops encoding fills its queue, turns not writable, refuses
// what comes meanwhile and turns writable again once it has drained: each burst
// is one line for each change and two for its refused samples, never one a frame.
TEST(Recorder, AWriterRunningBehindLogsEachChangeAndItsRefusedSamplesOnce)
{
    support::TemporaryDirectory folder;
    auto captor = TestCaptor::make();
    auto writer = media::AssetWriter::make(folder.file("behind.mov"),
        {media::Configuration::Size::make(64, 48), std::nullopt, media::AssetWriter::CodecType::appleProRes422(), std::nullopt});
    auto recorder = Recorder::make(captor, writer);
    auto input = writer->platformInput();
    recorder->start();
    ASSERT_TRUE(support::pumpUntil([&] {
        return recorder->state() == State::recording && writer->input()->state().isWritable();
    }, 60s));
    LoggerScope scope;
    const auto limit = int(input->queueLimit());
    const int refused = 10;
    int tick = 0;
    auto deliver = [&] {
        const int k = tick++;
        captor->deliver(support::makeSample(64, 48, k, 60, [k](int x, int y) { return support::gradient(x, y, k); }));
    };
    std::vector<std::string> expected;
    for (int burst = 0; burst < 2; ++burst) {
        // Each burst fills an empty queue.
        ASSERT_TRUE(support::pumpUntil([&] { return input->queuedSampleCount() == 0; }, 60s));
        input->setEncodingPaused(true);
        for (int k = 0; k < limit; ++k)
            deliver();
        ASSERT_TRUE(support::pumpUntil([&] { return !writer->input()->state().isWritable(); }, 60s)) << input->debugDescription();
        const int firstRefused = tick;
        for (int k = 0; k < refused; ++k)
            deliver();
        input->setEncodingPaused(false);
        ASSERT_TRUE(support::pumpUntil([&] { return writer->input()->state().isWritable(); }, 60s));
        deliver();
        const auto pts = [](int k) {
            char text[16];
            std::snprintf(text, sizeof text, "%.3f", double(k) / 60);
            return std::string(text);
        };
        expected.push_back("AssetInput changed writable state to: false");
        expected.push_back("Sample pts: " + pts(firstRefused) + " couldn't be written into AssetWriter and was dropped.");
        expected.push_back("AssetInput changed writable state to: true");
        expected.push_back(std::to_string(refused) + " samples up to pts: " + pts(firstRefused + refused - 1)
            + " couldn't be written into AssetWriter and were dropped.");
    }
    std::vector<std::string> lines;
    for (auto& text : scope.logger->texts("info"))
        if (text.find("writable state") != std::string::npos || text.find("couldn't be written") != std::string::npos)
            lines.push_back(text);
    EXPECT_EQ(lines, expected);
    std::atomic<bool> finished = false;
    auto subscription = recorder->reactiveState()->signal().observeValues([&](const State& state) {
        if (state == State::finished)
            finished = true;
    });
    recorder->stop();
    EXPECT_TRUE(support::pumpUntil([&] { return finished.load() || recorder->state() == State::finished; }, 60s));
    subscription->dispose();
}

TEST(RecorderProvider, MirrorsTheRecorder)
{
    support::TemporaryDirectory folder;
    const std::string path = folder.file("recording.mov");

    // Made for a recording recorder: providing at once; start does not start it again.
    {
        Rig rig;
        rig.recorder->start();
        auto provider = media::RecorderProvider::make(rig.recorder, path);
        EXPECT_EQ(provider->state(), media::Provider::State::providing);
        provider->start();
        EXPECT_EQ(rig.calls, (std::vector<std::string> {"writer.start", "captor.start"}));
        std::vector<media::Provider::State> states;
        bool completed = false;
        auto subscription = provider->reactiveState()->signal().observe(platform::reactive::Handlers<media::Provider::State, platform::reactive::NoError> {
            .value = [&](const media::Provider::State& state) { states.push_back(state); },
            .completed = [&] { completed = true; },
        });
        rig.recorder->stop();
        EXPECT_EQ(provider->state(), media::Provider::State::providing);
        rig.writer->report(WriterState::finished);
        EXPECT_EQ(states, std::vector {media::Provider::State::finished});
        EXPECT_TRUE(completed);
        subscription->dispose();
    }
    // Made for a ready recorder: start starts it.
    {
        Rig rig;
        auto provider = media::RecorderProvider::make(rig.recorder, path);
        EXPECT_EQ(provider->state(), media::Provider::State::ready);
        provider->start();
        EXPECT_EQ(rig.recorder->state(), State::recording);
        EXPECT_EQ(provider->state(), media::Provider::State::providing);
        provider->cancel();
        EXPECT_EQ(provider->state(), media::Provider::State::cancelled);
        EXPECT_EQ(rig.recorder->state(), State::cancelled);
    }
    // Already cancelled: cancelled at once. Failing: failed with the recorder's error.
    {
        Rig rig;
        rig.recorder->cancel();
        EXPECT_EQ(media::RecorderProvider::make(rig.recorder, path)->state(), media::Provider::State::cancelled);
        Rig failing;
        failing.recorder->start();
        auto provider = media::RecorderProvider::make(failing.recorder, path);
        failing.writer->report(WriterState::failed, std::make_exception_ptr(std::runtime_error("disk full")));
        EXPECT_EQ(provider->state(), media::Provider::State::failed);
        EXPECT_EQ(media::describeError(provider->error()), "writer(reason: disk full)");
    }
    // Clean-up removes the movie, also while providing; nothing there is fine.
    {
        Rig rig;
        rig.recorder->start();
        auto provider = media::RecorderProvider::make(rig.recorder, path);
        provider->cleanup();
        std::ofstream(path) << "movie";
        provider->cleanup();
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(provider->state(), media::Provider::State::providing);
    }
}

TEST(Recorder, RecordsAMovieThroughTheRealWriter)
{
    support::TemporaryDirectory folder;
    const std::string path = folder.file("recording.mov");
    auto captor = TestCaptor::make();
    auto writer = media::AssetWriter::make(path, {media::Configuration::Size::make(64, 48), 2.0, media::AssetWriter::CodecType::appleProRes422(), std::nullopt});
    auto recorder = Recorder::make(captor, writer);
    std::mutex mutex;
    std::vector<State> states;
    std::atomic<bool> completed = false;
    auto subscription = recorder->reactiveState()->signal().observe(platform::reactive::Handlers<State, platform::reactive::NoError> {
        .value = [&](const State& state) {
            std::lock_guard guard(mutex);
            states.push_back(state);
        },
        .completed = [&] { completed = true; },
    });
    LoggerScope scope;
    recorder->start();
    for (int tick : {0, 1, 2, 2, 1, 3, 4})
        captor->deliver(support::makeSample(64, 48, tick, 60, [tick](int x, int y) { return support::gradient(x, y, tick); }));
    recorder->stop();
    ASSERT_TRUE(support::pumpUntil([&] { return completed.load(); }, 60s));
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ(states, (std::vector {State::recording, State::finishing, State::finished}));
    }
    EXPECT_EQ(updatingLines(*scope.logger).size(), 3u);
    auto info = scope.logger->texts("info");
    EXPECT_EQ(std::count(info.begin(), info.end(), "The captured sample pts: 0.033 has invalid timestamp and will be dropped."), 1);
    EXPECT_EQ(std::count(info.begin(), info.end(), "The captured sample pts: 0.017 has invalid timestamp and will be dropped."), 1);

    auto probe = support::probeMovie(path);
    ASSERT_EQ(probe["frames"].size(), 5u);
    double previous = -1;
    for (auto& frame : probe["frames"]) {
        const double time = std::stod(frame["pts_time"].get<std::string>());
        EXPECT_GT(time, previous);
        previous = time;
    }
    subscription->dispose();
}

}}
