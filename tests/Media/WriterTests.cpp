#include "Fakes.hpp"

#include "Media/ErrorText.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace { namespace TAVRO_TEST_FILE {

using namespace mediatest;
using media::Input;
using media::Writer;
using State = media::Writer::State;

// An input that keeps every default of its mediator (no write operation).
class BareInput final : public Input {
public:
    static std::shared_ptr<BareInput> make() { return std::shared_ptr<BareInput>(new BareInput()); }
    std::string typeName() const override { return "BareInput"; }

private:
    BareInput() : Input(Mediator::make()) { }
};

class BareWriter final : public Writer {
public:
    static std::shared_ptr<BareWriter> make(std::shared_ptr<Input> input)
    {
        return makeWriter<BareWriter>([](const auto&) { }, std::move(input));
    }
    BareWriter(const Making& making, std::shared_ptr<Input> input) : Writer(making, Mediator::make(), std::move(input)) { }
    std::string typeName() const override { return "BareWriter"; }
};

template<typename Object, typename Value>
struct Recorded {
    std::vector<Value> values;
    bool completed = false;
    platform::reactive::DisposablePtr subscription;

    explicit Recorded(const platform::reactive::Signal<Value>& signal)
    {
        subscription = signal.observe(platform::reactive::Handlers<Value, platform::reactive::NoError> {
            .value = [this](const Value& value) { values.push_back(value); },
            .completed = [this] { completed = true; },
        });
    }
    ~Recorded()
    {
        if (subscription)
            subscription->dispose();
    }
};

std::optional<Writer::Error> writerError(const std::shared_ptr<FakeWriter>& writer)
{
    if (auto error = media::errorAs<Writer::Error>(writer->error()))
        return *error;
    return std::nullopt;
}

TEST(Writer, DefaultMediatorsStartStopAndFinishWithTheInputClosed)
{
    auto input = BareInput::make();
    auto writer = BareWriter::make(input);
    writer->start();
    EXPECT_EQ(writer->state(), State::writing);
    EXPECT_EQ(input->state(), Input::State::open(true));
    EXPECT_FALSE(writer->write(makeSample(0)));
    writer->stop();
    EXPECT_EQ(writer->state(), State::finished);
    EXPECT_EQ(input->state(), Input::State::closed());
    EXPECT_TRUE(writer->isStopping());
}

TEST(Writer, DefaultCancelReportsCancelled)
{
    auto writer = BareWriter::make(BareInput::make());
    writer->start();
    writer->cancel();
    EXPECT_EQ(writer->state(), State::cancelled);
    EXPECT_TRUE(writer->input()->state().isClosed());
}

TEST(Writer, ReportTableEveryCell)
{
    struct Row {
        State current;
        State reported;
        State outcome;
        std::optional<Writer::Error> error;
    };
    std::vector<Row> rows {
        { State::ready, State::ready, State::failed, Writer::Error::badState(State::ready, State::ready) },
        { State::ready, State::writing, State::writing, std::nullopt },
        { State::ready, State::finished, State::failed, Writer::Error::badState(State::finished, State::ready) },
        { State::ready, State::cancelled, State::cancelled, std::nullopt },
        { State::ready, State::failed, State::failed, std::nullopt },
        { State::writing, State::ready, State::failed, Writer::Error::badState(State::ready, State::writing) },
        { State::writing, State::writing, State::failed, Writer::Error::badState(State::writing, State::writing) },
        { State::writing, State::finished, State::finished, std::nullopt },
        { State::writing, State::cancelled, State::cancelled, std::nullopt },
        { State::writing, State::failed, State::failed, std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(Writer::name(row.current)) + " <- " + std::string(Writer::name(row.reported)));
        LoggerScope scope;
        auto writer = FakeWriter::make();
        if (row.current == State::writing)
            writer->start();
        ASSERT_EQ(writer->state(), row.current);
        Recorded<Writer, State> states(writer->reactiveState()->signal());
        auto reportedError = std::make_exception_ptr(std::runtime_error("output broke"));
        writer->report(row.reported, reportedError);
        EXPECT_EQ(writer->state(), row.outcome);
        EXPECT_EQ(states.values, std::vector<State> { row.outcome });
        EXPECT_EQ(states.completed, Writer::isTerminated(row.outcome));
        if (row.error) {
            EXPECT_EQ(writerError(writer), row.error);
        } else if (row.outcome == State::failed) {
            EXPECT_EQ(writer->error(), reportedError);
        } else {
            // The error of any report but `failed` is dropped.
            EXPECT_FALSE(writer->error());
        }
        auto inputState = writer->input()->state();
        if (row.outcome == State::writing) {
            EXPECT_EQ(inputState, Input::State::open(true));
        }
        if (Writer::isTerminated(row.outcome)) {
            EXPECT_TRUE(inputState.isClosed());
        }
        auto errors = scope.logger->texts("error");
        if (row.outcome == State::failed) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], "FakeWriter failed with error: " + media::describeError(writer->error()));
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
}

TEST(Writer, StartAndCancelValidation)
{
    struct Row {
        const char* name;
        bool writingFirst;
        bool cancel;
        std::function<void(FakeWriter&)> operation;
        Writer::Error error;
        bool logged;
    };
    std::vector<Row> rows {
        { "silent start", false, false, [](FakeWriter&) { }, Writer::Error::unexpectedState(State::writing, State::ready), false },
        { "cancelled during start", false, false, [](FakeWriter& w) { w.report(State::cancelled); },
            Writer::Error::unexpectedState(State::writing, State::cancelled), true },
        { "finished during start", false, false, [](FakeWriter& w) { w.report(State::finished); }, Writer::Error::badState(State::finished, State::ready), true },
        { "finished during cancel", true, true, [](FakeWriter& w) { w.report(State::finished); },
            Writer::Error::unexpectedState(State::cancelled, State::finished), true },
        { "silent cancel", true, true, [](FakeWriter&) { }, Writer::Error::unexpectedState(State::cancelled, State::writing), false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoggerScope scope;
        auto writer = FakeWriter::make();
        if (row.writingFirst)
            writer->start();
        Recorded<Writer, State> states(writer->reactiveState()->signal());
        (row.cancel ? writer->onCancel : writer->onStart) = row.operation;
        row.cancel ? writer->cancel() : writer->start();
        EXPECT_EQ(writer->state(), State::failed);
        EXPECT_EQ(writerError(writer), row.error);
        EXPECT_EQ(scope.logger->texts("error").size(), row.logged ? 1u : 0u);
        EXPECT_EQ(states.values.back(), State::failed);
        EXPECT_TRUE(states.completed);
        if (!row.logged && !row.writingFirst) {
            // The silent path leaves the input alone.
            EXPECT_EQ(writer->input()->state(), Input::State::ready());
            EXPECT_FALSE(writer->write(makeSample(0)));
        }
    }
}

TEST(Writer, CancelOfReadyWriterDoesNothing)
{
    auto writer = FakeWriter::make();
    Recorded<Writer, State> states(writer->reactiveState()->signal());
    writer->cancel();
    EXPECT_EQ(writer->state(), State::ready);
    EXPECT_EQ(writer->cancelCalls, 0);
    EXPECT_FALSE(states.completed);
}

TEST(Writer, SecondStopDoesNothingAndCancelWhileStoppingCancels)
{
    auto writer = FakeWriter::make();
    writer->onStop = [](FakeWriter&) { }; // finishes later
    int closes = 0;
    auto input = writer->input();
    auto close = input->mediator()->close;
    input->mediator()->close = [&closes, close] {
        ++closes;
        close();
    };
    writer->start();
    writer->stop();
    writer->stop();
    EXPECT_EQ(writer->stopCalls, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(writer->state(), State::writing);
    EXPECT_TRUE(writer->isStopping());
    writer->cancel();
    EXPECT_EQ(writer->state(), State::cancelled);
}

TEST(Writer, InputClosingStopsTheWriterOnce)
{
    auto writer = FakeWriter::make();
    writer->onStop = [](FakeWriter&) { };
    writer->start();
    writer->fakeInput().report(Input::State::closed());
    EXPECT_TRUE(writer->isStopping());
    EXPECT_EQ(writer->stopCalls, 1);
    writer->report(State::finished);
    EXPECT_EQ(writer->state(), State::finished);
}

TEST(Writer, FailedReportWithoutErrorLogsNil)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    writer->start();
    writer->report(State::failed);
    EXPECT_FALSE(writer->error());
    EXPECT_TRUE(scope.logger->contains("error", "FakeWriter failed with error: nil"));
}

TEST(Writer, ReportsAfterTerminationAreDropped)
{
    for (State terminal : { State::finished, State::cancelled, State::failed }) {
        LoggerScope scope;
        auto writer = FakeWriter::make();
        writer->start();
        writer->report(terminal);
        auto logged = scope.logger->lines().size();
        Recorded<Writer, State> states(writer->reactiveState()->signal());
        for (State late : { State::ready, State::writing, State::finished, State::cancelled, State::failed })
            writer->report(late);
        EXPECT_EQ(writer->state(), terminal);
        EXPECT_TRUE(states.values.empty());
        EXPECT_EQ(scope.logger->lines().size(), logged);
        EXPECT_FALSE(writer->write(makeSample(0)));
    }
}

TEST(Writer, ProgressRelayClampsAndSendsOnlyChanges)
{
    auto writer = FakeWriter::make();
    EXPECT_EQ(writer->progress(), 1.0);
    Recorded<Writer, double> progress(writer->reactiveProgress()->signal());
    for (double value : { 0.5, 0.5, 1.5, -0.2, std::numeric_limits<double>::quiet_NaN() })
        writer->fakeInput().reportProgress(value);
    EXPECT_EQ(progress.values, (std::vector<double> { 0.5, 1.0, 0.0, 1.0 }));
    EXPECT_EQ(writer->input()->progress(), 1.0);
}

TEST(Writer, WriteStartsAReadyWriterAndHandsTheSampleOn)
{
    auto writer = FakeWriter::make();
    auto sample = makeSample(0);
    EXPECT_TRUE(writer->write(sample));
    EXPECT_EQ(writer->state(), State::writing);
    EXPECT_EQ(writer->fakeInput().written(), std::vector<media::SampleBufferPtr> { sample });
}

TEST(Writer, BlockThrownUnderTheMediatorFailsTheWriter)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    writer->start();
    EXPECT_FALSE(writer->mediator()->run([] { throw std::runtime_error("inside"); }));
    EXPECT_EQ(writer->state(), State::failed);
    EXPECT_EQ(media::describeError(writer->error()), "inside");
    EXPECT_TRUE(writer->input()->state().isClosed());
}

TEST(Writer, ReleasingAWritingWriterCancelsItFirst)
{
    auto input = FakeInput::make();
    std::vector<State> states;
    int cancels = 0;
    {
        auto writer = FakeWriter::make(input);
        writer->start();
        writer->onCancel = [&cancels](FakeWriter& w) {
            ++cancels;
            w.report(State::cancelled);
        };
        writer->reactiveState()->signal().observeValues([&states](const State& state) { states.push_back(state); });
    }
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(states, std::vector<State> { State::cancelled });
    EXPECT_TRUE(input->state().isClosed());
    EXPECT_EQ(input->writer(), nullptr);
}

TEST(Writer, ASubclassThatInstallsNothingIsStillCancelledOnRelease)
{
    // The cancel-on-release handle comes from the one factory step, not from each subclass.
    static_assert(!std::is_constructible_v<BareWriter, std::shared_ptr<Input>>);
    auto input = BareInput::make();
    std::vector<State> states;
    {
        auto writer = BareWriter::make(input);
        writer->start();
        writer->reactiveState()->signal().observeValues([&states](const State& state) { states.push_back(state); });
    }
    EXPECT_EQ(states, std::vector<State> { State::cancelled });
    EXPECT_TRUE(input->state().isClosed());
}

TEST(WriterState, RawValuesAndNames)
{
    for (std::intptr_t raw = 0; raw <= 4; ++raw)
        EXPECT_EQ(static_cast<std::intptr_t>(*Writer::stateFromRawValue(raw)), raw);
    EXPECT_FALSE(Writer::stateFromRawValue(5).has_value());
    EXPECT_FALSE(Writer::stateFromRawValue(-1).has_value());
    EXPECT_EQ(Writer::name(State::cancelled), "cancelled");
}

TEST(Input, DefaultMediatorOpensWritableRefusesWritesAndCloses)
{
    auto input = BareInput::make();
    auto writer = BareWriter::make(input);
    writer->start();
    EXPECT_EQ(input->state(), Input::State::open(true));
    EXPECT_FALSE(input->write(makeSample(0)));
    input->close();
    EXPECT_TRUE(input->state().isClosed());
}

TEST(Input, WriteOnlyWhileOpenAndWritable)
{
    auto writer = FakeWriter::make();
    auto& input = writer->fakeInput();
    EXPECT_FALSE(input.write(makeSample(0))); // ready
    writer->start();
    input.report(Input::State::open(false));
    EXPECT_FALSE(input.write(makeSample(0)));
    input.report(Input::State::open(true));
    EXPECT_TRUE(input.write(makeSample(0)));
    input.report(Input::State::closed());
    EXPECT_FALSE(input.write(makeSample(0)));
    EXPECT_EQ(input.writeCalls, 1);
}

// An input that tells its room is asked to write whenever it is open: its writable
// state is a hint, the room the rule; one that does not tell has no known room.
TEST(Input, AnInputThatTellsItsRoomIsAskedWhileOpenAndNotWritable)
{
    auto writer = FakeWriter::make();
    auto& input = writer->fakeInput();
    EXPECT_EQ(input.room(), 0) << "not open";
    writer->start();
    EXPECT_EQ(input.room(), std::nullopt) << "open, room untold";
    std::int64_t room = 2;
    input.mediator()->room = [&room] { return room; };
    input.onWrite = [&room](FakeInput&, const media::SampleBufferPtr&) { return room > 0 ? (--room, true) : false; };
    input.report(Input::State::open(false));
    EXPECT_EQ(input.room(), 2);
    EXPECT_TRUE(input.write(makeSample(0)));
    EXPECT_TRUE(input.write(makeSample(1)));
    EXPECT_EQ(input.room(), 0);
    EXPECT_FALSE(input.write(makeSample(2))) << "no room: the input itself refuses";
    room = -3;
    EXPECT_EQ(input.room(), 0) << "never below none";
    input.report(Input::State::closed());
    room = 5;
    EXPECT_EQ(input.room(), 0) << "closed";
    EXPECT_FALSE(input.write(makeSample(3)));
    EXPECT_EQ(input.writeCalls, 3);
}

TEST(Input, WithoutWriterNothingChanges)
{
    auto input = FakeInput::make();
    {
        auto writer = FakeWriter::make(input);
    }
    EXPECT_EQ(input->writer(), nullptr);
    EXPECT_FALSE(input->write(makeSample(0)));
    input->report(Input::State::open(true));
    EXPECT_EQ(input->state(), Input::State::ready());
    EXPECT_EQ(input->writeCalls, 0);
}

TEST(Input, WritabilityChangesAreSentAndLogged)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    auto& input = writer->fakeInput();
    writer->input()->mediator()->open = [&input] { input.report(Input::State::open(false)); };
    Recorded<Input, Input::State> states(writer->input()->reactiveState()->signal());
    writer->start();
    // The first opening is sent but not logged.
    EXPECT_TRUE(scope.logger->texts("info").empty());
    input.report(Input::State::open(true));
    input.report(Input::State::open(true));
    input.report(Input::State::open(false));
    EXPECT_EQ(states.values, (std::vector<Input::State> { Input::State::open(false), Input::State::open(true), Input::State::open(false) }));
    EXPECT_EQ(scope.logger->texts("info"),
        (std::vector<std::string> { "FakeInput changed writable state to: true", "FakeInput changed writable state to: false" }));
}

TEST(Input, ReadyReportedWhileOpenFailsTheWriterAndClosesTheInput)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    writer->start();
    writer->fakeInput().report(Input::State::ready());
    EXPECT_EQ(writer->state(), State::failed);
    auto error = media::errorAs<Input::Error>(writer->error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(*error, Input::Error::badState(Input::State::ready(), Input::State::open(true)));
    EXPECT_TRUE(writer->input()->state().isClosed());
    EXPECT_EQ(scope.logger->texts("error").size(), 1u);
}

TEST(Input, ClosedWhileReadyClosesAndCompletes)
{
    auto writer = FakeWriter::make();
    Recorded<Input, Input::State> states(writer->input()->reactiveState()->signal());
    writer->fakeInput().report(Input::State::closed());
    EXPECT_TRUE(writer->input()->state().isClosed());
    EXPECT_TRUE(states.completed);
    EXPECT_EQ(writer->state(), State::ready);
}

TEST(Input, ProgressClampsAndStartsAtOne)
{
    auto writer = FakeWriter::make();
    auto& input = writer->fakeInput();
    EXPECT_EQ(input.progress(), 1.0);
    Recorded<Input, double> progress(writer->input()->reactiveProgress()->signal());
    input.reportProgress(1.5);
    input.reportProgress(-1);
    input.reportProgress(-1);
    input.reportProgress(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(progress.values, (std::vector<double> { 0.0, 1.0 }));
}

TEST(Input, ThrowingWriteFailsTheWriter)
{
    LoggerScope scope;
    auto writer = FakeWriter::make();
    writer->fakeInput().onWrite = [](FakeInput&, const media::SampleBufferPtr&) -> bool { throw std::runtime_error("disk full"); };
    EXPECT_FALSE(writer->write(makeSample(0)));
    EXPECT_EQ(writer->state(), State::failed);
    EXPECT_EQ(media::describeError(writer->error()), "disk full");
    EXPECT_TRUE(writer->input()->state().isClosed());
}

}}
