#include "Fakes.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Queue.hpp"
#include "Media/Reader/AssetReader.hpp"
#include "Media/Transcoder/Transcoder.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Media/AssetFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace mediatest;
using media::Transcoder;
using media::Reader;
using media::Writer;
using TState = media::Transcoder::State;
using Mode = media::Transcoder::Mode;

std::vector<media::SampleBufferPtr> samples(int count, double step = 0.1)
{
    std::vector<media::SampleBufferPtr> result;
    for (int index = 0; index < count; ++index)
        result.push_back(makeSample(index * step));
    return result;
}

const Transcoder::Error* transcoderError(const std::shared_ptr<Transcoder>& transcoder)
{
    return media::errorAs<Transcoder::Error>(transcoder->error());
}

struct TranscoderStates {
    std::mutex mutex;
    std::vector<TState> values;
    std::atomic<bool> completed { false };
    platform::reactive::DisposablePtr subscription;

    explicit TranscoderStates(const std::shared_ptr<Transcoder>& transcoder)
    {
        subscription = transcoder->reactiveState()->signal().observe(platform::reactive::Handlers<TState, platform::reactive::NoError> {
            .value = [this](const TState& state) {
                std::lock_guard guard(mutex);
                values.push_back(state);
            },
            .completed = [this] { completed = true; },
        });
    }
    ~TranscoderStates()
    {
        if (subscription)
            subscription->dispose();
    }
};

class TranscoderModes : public testing::TestWithParam<Mode> { };

TEST_P(TranscoderModes, CarriesEveryFrameInOrderAndFinishes)
{
    auto frames = samples(20, 0.1);
    auto reader = FakeReader::make(frames, 2.0, 10.0);
    auto writer = FakeWriter::make();
    auto transcoder = Transcoder::make(reader, writer, GetParam(), nullptr, nullptr);
    TranscoderStates states(transcoder);
    transcoder->start();
    ASSERT_TRUE(waitUntil([&] { return transcoder->state() == TState::finished; })) << Transcoder::name(transcoder->state());
    EXPECT_EQ(writer->fakeInput().written(), frames);
    EXPECT_EQ(writer->stopCalls, 1);
    EXPECT_EQ(reader->state(), Reader::State::finished);
    EXPECT_EQ(writer->state(), Writer::State::finished);
    EXPECT_EQ(transcoder->progress(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return states.completed.load(); }));
    std::lock_guard guard(states.mutex);
    EXPECT_EQ(states.values, (std::vector<TState> { TState::transcoding, TState::finished }));
}

TEST_P(TranscoderModes, FilterIsAppliedToEveryFrame)
{
    auto reader = FakeReader::make(samples(5), 0.5, 10.0);
    auto writer = FakeWriter::make();
    std::vector<media::SampleBufferPtr> replacements = samples(5, 1.0);
    std::atomic<int> index { 0 };
    auto transcoder = Transcoder::make(reader, writer, GetParam(), media::Queue::of(platform::foundation::SerialQueue::make("Media.Test.Transcode")),
        [&](const media::SampleBufferPtr&) { return replacements[index++]; });
    transcoder->start();
    ASSERT_TRUE(waitUntil([&] { return transcoder->state() == TState::finished; }));
    EXPECT_EQ(writer->fakeInput().written(), replacements);
}

TEST_P(TranscoderModes, ReleasingATranscodingTranscoderCancelsBothEnds)
{
    auto reader = FakeReader::make();
    reader->onRead = [](FakeReader&) { return media::SampleBufferPtr(); }; // never anything
    auto writer = FakeWriter::make();
    auto transcoder = Transcoder::make(reader, writer, GetParam(), nullptr, nullptr);
    transcoder->start();
    ASSERT_EQ(transcoder->state(), TState::transcoding);
    ASSERT_TRUE(waitUntil([&] { return reader->readCalls > 0; }));
    transcoder.reset();
    // A loop that was just then reading holds the transcoder for that one step.
    EXPECT_TRUE(waitUntil([&] { return reader->state() == Reader::State::cancelled; }));
    EXPECT_TRUE(waitUntil([&] { return writer->state() == Writer::State::cancelled; }));
}

TEST_P(TranscoderModes, ReaderCancelledByAnotherPartyCancelsTheTranscoder)
{
    auto reader = FakeReader::make();
    reader->onRead = [](FakeReader&) { return media::SampleBufferPtr(); };
    auto writer = FakeWriter::make();
    auto transcoder = Transcoder::make(reader, writer, GetParam(), nullptr, nullptr);
    transcoder->start();
    reader->cancel();
    EXPECT_EQ(transcoder->state(), TState::cancelled);
    EXPECT_EQ(writer->state(), Writer::State::cancelled);
}

TEST_P(TranscoderModes, WriterCancelledByAnotherPartyCancelsTheTranscoder)
{
    auto reader = FakeReader::make();
    reader->onRead = [](FakeReader&) { return media::SampleBufferPtr(); };
    auto writer = FakeWriter::make();
    auto transcoder = Transcoder::make(reader, writer, GetParam(), nullptr, nullptr);
    transcoder->start();
    writer->cancel();
    EXPECT_EQ(transcoder->state(), TState::cancelled);
    EXPECT_EQ(reader->state(), Reader::State::cancelled);
}

// The reader fails inside its own start: the transcoder fails at once and the writer,
// whose start comes after, is never left writing.
TEST_P(TranscoderModes, ReaderFailingInItsStartFailsTheTranscoderAndLeavesNoEndGoing)
{
    auto reader = FakeReader::make();
    reader->onStart = [](FakeReader& self) { self.report(Reader::State::failed, std::make_exception_ptr(std::runtime_error("no file"))); };
    auto writer = FakeWriter::make();
    auto transcoder = Transcoder::make(reader, writer, GetParam(), nullptr, nullptr);
    transcoder->start();
    // Failed by the time start returns, with no read ever asked of the reader.
    EXPECT_EQ(transcoder->state(), TState::failed);
    EXPECT_EQ(reader->readCalls, 0);
    ASSERT_TRUE(transcoderError(transcoder));
    EXPECT_EQ(transcoderError(transcoder)->kind(), Transcoder::Error::Kind::readerFailed);
    // Never started, so nothing of it is open.
    EXPECT_EQ(writer->state(), Writer::State::ready);
    EXPECT_EQ(writer->startCalls, 0);
}

// A cancel from another thread lands after the reader has started and before the
// writer does: the started reader is cancelled and the writer never starts.
TEST_P(TranscoderModes, CancelLandingBetweenTheStartsLeavesNoEndGoing)
{
    auto reader = FakeReader::make();
    reader->onRead = [](FakeReader&) { return media::SampleBufferPtr(); };
    auto writer = FakeWriter::make();
    auto transcoder = Transcoder::make(reader, writer, GetParam(), nullptr, nullptr);
    std::thread canceller;
    reader->onStart = [&](FakeReader& self) {
        self.report(Reader::State::reading);
        // The cancel's own end step waits for the reader's lock, held here: only the
        // state change is awaited.
        canceller = std::thread([&transcoder] { transcoder->cancel(); });
        while (transcoder->state() != TState::cancelled)
            std::this_thread::yield();
    };
    transcoder->start();
    canceller.join();
    EXPECT_EQ(transcoder->state(), TState::cancelled);
    EXPECT_EQ(reader->state(), Reader::State::cancelled);
    EXPECT_EQ(writer->state(), Writer::State::ready);
}

// Cancels racing the start from another thread, round after round: whatever the order,
// every end that started is ended.
TEST_P(TranscoderModes, CancelRacingTheStartAlwaysEndsBothEnds)
{
    for (int round = 0; round < 200; ++round) {
        auto reader = FakeReader::make();
        reader->onRead = [](FakeReader&) { return media::SampleBufferPtr(); };
        auto writer = FakeWriter::make();
        auto transcoder = Transcoder::make(reader, writer, GetParam(), nullptr, nullptr);
        std::thread canceller([&transcoder] {
            while (transcoder->state() == TState::ready)
                std::this_thread::yield();
            transcoder->cancel();
        });
        transcoder->start();
        canceller.join();
        ASSERT_EQ(transcoder->state(), TState::cancelled) << round;
        ASSERT_TRUE(waitUntil([&] {
            return reader->state() != Reader::State::reading && writer->state() != Writer::State::writing;
        }, std::chrono::seconds(5))) << round;
        EXPECT_TRUE(Reader::isTerminated(reader->state())) << round;
    }
}

// Every loop of a running transcoder sleeps while its reader has nothing; none of
// them may hold a worker of the shared pool for that long.
TEST_P(TranscoderModes, IdleTranscodersNeverStarveTheSharedPool)
{
    std::vector<std::shared_ptr<FakeReader>> readers;
    std::vector<std::shared_ptr<Transcoder>> running;
    for (int index = 0; index < 32; ++index) {
        auto reader = FakeReader::make();
        reader->onRead = [](FakeReader&) { return media::SampleBufferPtr(); };
        auto transcoder = Transcoder::make(reader, FakeWriter::make(), GetParam(), nullptr, nullptr);
        transcoder->start();
        readers.push_back(reader);
        running.push_back(transcoder);
    }
    ASSERT_TRUE(waitUntil([&] { return std::all_of(readers.begin(), readers.end(), [](const auto& reader) { return reader->readCalls > 0; }); }));
    auto queue = platform::foundation::SerialQueue::make("Media.Test.Starvation");
    auto ran = std::make_shared<std::atomic<bool>>(false);
    queue->async([ran] { ran->store(true); });
    EXPECT_TRUE(waitUntil([&] { return ran->load(); }, std::chrono::minutes(2)));
    for (const auto& transcoder : running)
        transcoder->cancel();
}

INSTANTIATE_TEST_SUITE_P(Transcoder, TranscoderModes, testing::Values(Mode::pull, Mode::push),
    [](const testing::TestParamInfo<Mode>& info) { return info.param == Mode::pull ? "pull" : "push"; });

TEST(Transcoder, AMoviePastTheSizeCapsFailsInTheReadersStart)
{
    const auto path = assetFixture::hugeHeaderMovie();
    ASSERT_FALSE(path.empty());
    LoggerScope logs;
    for (Mode mode : { Mode::pull, Mode::push }) {
        auto reader = media::AssetReader::make(path);
        auto writer = FakeWriter::make();
        auto transcoder = Transcoder::make(reader, writer, mode, nullptr, nullptr);
        transcoder->start();
        EXPECT_TRUE(waitUntil([&] { return Transcoder::isTerminated(transcoder->state()); }, std::chrono::milliseconds(100)));
        EXPECT_EQ(transcoder->state(), TState::failed);
        EXPECT_EQ(reader->state(), Reader::State::failed);
        EXPECT_NE(writer->state(), Writer::State::writing);
    }
}

TEST(Transcoder, CancelOfAReadyTranscoderLeavesEverythingAlone)
{
    auto reader = FakeReader::make();
    auto writer = FakeWriter::make();
    auto transcoder = Transcoder::make(reader, writer, Mode::pull, nullptr, nullptr);
    transcoder->cancel();
    EXPECT_EQ(transcoder->state(), TState::ready);
    EXPECT_EQ(reader->state(), Reader::State::ready);
    EXPECT_EQ(writer->state(), Writer::State::ready);
}

TEST(Transcoder, SecondStartDoesNothing)
{
    auto reader = FakeReader::make();
    reader->onRead = [](FakeReader&) { return media::SampleBufferPtr(); };
    auto writer = FakeWriter::make();
    auto transcoder = Transcoder::make(reader, writer, Mode::push, nullptr, nullptr);
    transcoder->start();
    transcoder->start();
    EXPECT_EQ(reader->startCalls, 1);
    EXPECT_EQ(writer->startCalls, 1);
    transcoder->cancel();
}

TEST(Transcoder, ReaderFinishedStopsTheWriterOnce)
{
    auto reader = FakeReader::make();
    auto writer = FakeWriter::make();
    writer->onStop = [](FakeWriter&) { }; // finishes later
    auto transcoder = Transcoder::make(reader, writer, Mode::pull, nullptr, nullptr);
    transcoder->start();
    reader->report(Reader::State::finished);
    writer->fakeInput().reportProgress(0.5);
    writer->fakeInput().reportProgress(0.7);
    ASSERT_TRUE(waitUntil([&] { return writer->stopCalls > 0; }));
    EXPECT_EQ(transcoder->state(), TState::transcoding);
    writer->report(Writer::State::finished);
    EXPECT_EQ(transcoder->state(), TState::finished);
    EXPECT_EQ(writer->stopCalls, 1);
}

TEST(Transcoder, BothEndsFailedReportsTheReader)
{
    LoggerScope scope;
    auto reader = FakeReader::make();
    auto writer = FakeWriter::make();
    auto transcoder = Transcoder::make(reader, writer, Mode::push, nullptr, nullptr);
    auto readerReason = std::make_exception_ptr(std::runtime_error("reader broke"));
    auto writerReason = std::make_exception_ptr(std::runtime_error("writer broke"));
    // Both ends fail before the transcoder hears of either.
    reader->mediator()->state(Reader::State::failed, readerReason);
    EXPECT_EQ(transcoder->state(), TState::failed);
    writer->report(Writer::State::failed, writerReason);
    auto error = transcoderError(transcoder);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), Transcoder::Error::Kind::readerFailed);
    EXPECT_EQ(error->reason(), readerReason);
    EXPECT_TRUE(scope.logger->contains("error", "Transcoder failed with error: readerFailed(reason: reader broke)"));
}

TEST(Transcoder, EndsStartedElsewhereFailAtConstruction)
{
    auto reader = FakeReader::make();
    auto writer = FakeWriter::make();
    reader->start();
    writer->start();
    auto transcoder = Transcoder::make(reader, writer, Mode::pull, nullptr, nullptr);
    EXPECT_EQ(transcoder->state(), TState::failed);
    auto error = transcoderError(transcoder);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->description(), "invalidState(state: ready, reader: reading, writer: writing)");
    EXPECT_EQ(reader->state(), Reader::State::cancelled);
    EXPECT_EQ(writer->state(), Writer::State::cancelled);
}

TEST(Transcoder, ProgressWeighsReaderAndWriterAndNeverGoesDown)
{
    auto reader = FakeReader::make({ makeSample(0.6), makeSample(0.3) }, 1.0, std::nullopt);
    auto writer = FakeWriter::make();
    auto transcoder = Transcoder::make(reader, writer, Mode::pull, nullptr, nullptr);
    std::vector<double> values;
    transcoder->reactiveProgress()->signal().observeValues([&](const double& value) { values.push_back(value); });
    writer->fakeInput().reportProgress(0.3);
    reader->read();
    EXPECT_DOUBLE_EQ(transcoder->progress(), 0.4);
    reader->read(); // the reader's progress falls to 0.3: a lower candidate
    EXPECT_DOUBLE_EQ(reader->progress(), 0.3);
    EXPECT_DOUBLE_EQ(transcoder->progress(), 0.4);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_DOUBLE_EQ(values[0], 0.4);
}

TEST(Transcoder, FilterThrowingInPushModeFailsWithItsError)
{
    LoggerScope scope;
    auto reader = FakeReader::make(samples(3));
    auto writer = FakeWriter::make();
    auto thrown = std::make_exception_ptr(std::runtime_error("watermark missing"));
    auto transcoder = Transcoder::make(reader, writer, Mode::push, nullptr, [thrown](const media::SampleBufferPtr&) -> media::SampleBufferPtr {
        std::rethrow_exception(thrown);
    });
    transcoder->start();
    ASSERT_TRUE(waitUntil([&] { return transcoder->state() == TState::failed; }));
    EXPECT_EQ(transcoder->error(), thrown);
    EXPECT_TRUE(waitUntil([&] { return reader->state() == Reader::State::cancelled; }));
    EXPECT_TRUE(waitUntil([&] { return writer->state() == Writer::State::cancelled; }));
}

TEST(Transcoder, FilterThrowingInPullModeFailsThroughTheWriter)
{
    LoggerScope scope;
    auto reader = FakeReader::make(samples(3));
    auto writer = FakeWriter::make();
    auto thrown = std::make_exception_ptr(std::runtime_error("watermark missing"));
    auto transcoder = Transcoder::make(reader, writer, Mode::pull, nullptr, [thrown](const media::SampleBufferPtr&) -> media::SampleBufferPtr {
        std::rethrow_exception(thrown);
    });
    transcoder->start();
    ASSERT_TRUE(waitUntil([&] { return transcoder->state() == TState::failed; }));
    auto error = transcoderError(transcoder);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), Transcoder::Error::Kind::writerFailed);
    EXPECT_EQ(error->reason(), thrown);
    EXPECT_TRUE(waitUntil([&] { return reader->state() == Reader::State::cancelled; }));
}

TEST(Transcoder, RequestFailingOnItsOwnFailsTheTranscoder)
{
    LoggerScope scope;
    auto reader = FakeReader::make(samples(3));
    auto writer = FakeWriter::make();
    // The writer starts but its input never opens, so the pull request cannot begin.
    writer->input()->mediator()->open = [] { };
    auto transcoder = Transcoder::make(reader, writer, Mode::pull, nullptr, nullptr);
    transcoder->start();
    ASSERT_TRUE(waitUntil([&] { return transcoder->state() == TState::failed; }));
    auto error = transcoderError(transcoder);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), Transcoder::Error::Kind::requestFailed);
    EXPECT_EQ(media::describeError(error->reason()), "inputNotOpen");
    EXPECT_TRUE(waitUntil([&] { return reader->state() == Reader::State::cancelled; }));
    EXPECT_TRUE(waitUntil([&] { return writer->state() == Writer::State::cancelled; }));
}

TEST(Transcoder, PushModeOffersRefusedSamplesAgainAndLosesNone)
{
    auto frames = samples(10);
    auto reader = FakeReader::make(frames, 1.0, 10.0);
    auto writer = FakeWriter::make();
    std::atomic<int> refusals { 0 };
    writer->fakeInput().onWrite = [&](FakeInput& input, const media::SampleBufferPtr&) {
        // Refuses the third and the seventh offer.
        int offer = input.writeCalls;
        if (offer == 3 || offer == 7) {
            ++refusals;
            return false;
        }
        return true;
    };
    auto transcoder = Transcoder::make(reader, writer, Mode::push, nullptr, nullptr);
    transcoder->start();
    ASSERT_TRUE(waitUntil([&] { return transcoder->state() == TState::finished; }));
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(writer->fakeInput().written(), frames);
}

TEST(Transcoder, WriterEndingBeforeTheReaderFailsTheTranscoder)
{
    auto reader = FakeReader::make();
    reader->onRead = [](FakeReader&) { return media::SampleBufferPtr(); };
    auto writer = FakeWriter::make();
    auto transcoder = Transcoder::make(reader, writer, Mode::push, nullptr, nullptr);
    transcoder->start();
    // The writer's output ends on its own.
    writer->fakeInput().report(media::Input::State::closed());
    ASSERT_TRUE(waitUntil([&] { return transcoder->state() == TState::failed; }));
    auto error = transcoderError(transcoder);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), Transcoder::Error::Kind::invalidState);
    EXPECT_TRUE(waitUntil([&] { return reader->state() == Reader::State::cancelled; }));
}

TEST(Transcoder, NothingIsSentAfterTheEnd)
{
    auto reader = FakeReader::make();
    auto writer = FakeWriter::make();
    auto transcoder = Transcoder::make(reader, writer, Mode::push, nullptr, nullptr);
    reader->onRead = [](FakeReader&) { return media::SampleBufferPtr(); };
    transcoder->start();
    transcoder->cancel();
    TranscoderStates states(transcoder);
    std::vector<double> progress;
    transcoder->reactiveProgress()->signal().observeValues([&](const double& value) { progress.push_back(value); });
    writer->fakeInput().reportProgress(0.1);
    transcoder->start();
    transcoder->cancel();
    EXPECT_TRUE(states.values.empty());
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(transcoder->state(), TState::cancelled);
}

// The owner lets go of a transcoding transcoder from inside a delivery of its writer's
// signal (here: from an observer of the transcoder that the delivery reaches). The hold
// the delivery took is then the last: its release cancels and releases the writer,
// which must wait until the delivery, whose signal holds its lock, is over.
TEST(Transcoder, LastReleaseInsideAWritersDeliveryTearsDownAfterIt)
{
    struct Case {
        const char* name;
        bool byProgress; // else: the writer is cancelled by another party
    };
    for (const Case& c : { Case { "writer state", false }, Case { "writer progress", true } }) {
        SCOPED_TRACE(c.name);
        // The push loop's queue is held up for the whole case, so no loop step holds the
        // transcoder: the delivery's hold is the last one.
        std::promise<void> open;
        struct Opener {
            std::promise<void>& promise;
            ~Opener() { promise.set_value(); }
        } opener { open };
        auto gate = platform::foundation::SerialQueue::make("Media.Test.Transcode.Gate");
        gate->async([shut = open.get_future().share()] { shut.wait(); });

        auto reader = FakeReader::make({}, 1.0, std::nullopt);
        reader->onRead = [](FakeReader&) { return makeSample(0.5); };
        auto writer = FakeWriter::make();
        auto* fake = writer.get();
        std::weak_ptr<FakeWriter> weakWriter = writer;
        fake->fakeInput().reportProgress(0.1);
        auto owner = Transcoder::make(reader, std::move(writer), Mode::push, media::Queue::of(gate), nullptr);
        owner->start();
        ASSERT_EQ(owner->state(), TState::transcoding);
        reader->read(); // half way

        auto letGo = [&owner] { owner.reset(); };
        auto releaser = c.byProgress ? owner->reactiveProgress()->signal().observeValues([letGo](const double&) { letGo(); })
                                     : owner->reactiveState()->signal().observeValues([letGo](const TState&) { letGo(); });
        // Reached after the transcoder's own observer within the same delivery.
        std::atomic<bool> alive { false };
        std::atomic<bool> writing { false };
        auto record = [&] {
            if (auto current = weakWriter.lock()) {
                alive = true;
                writing = current->state() == Writer::State::writing;
            }
        };
        auto late = c.byProgress ? fake->reactiveProgress()->signal().observeValues([record](const double&) { record(); })
                                 : fake->reactiveState()->signal().observeValues([record](const Writer::State&) { record(); });

        // From another thread, as an encoder reports.
        std::thread reporter([&] {
            if (c.byProgress)
                fake->fakeInput().reportProgress(0.5);
            else
                fake->report(Writer::State::cancelled);
        });
        reporter.join();

        EXPECT_FALSE(owner);
        EXPECT_TRUE(alive) << "the writer was released inside its own delivery";
        EXPECT_EQ(writing.load(), c.byProgress) << "the writer was cancelled inside its own delivery";
        EXPECT_TRUE(weakWriter.expired());
        EXPECT_EQ(reader->state(), Reader::State::cancelled);
    }
}

}}
