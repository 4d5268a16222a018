#include "Fakes.hpp"

#include "Media/ErrorText.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <cmath>
#include <stdexcept>

namespace { namespace TAVRO_TEST_FILE {

using namespace mediatest;
using media::Reader;
using State = media::Reader::State;

struct Recorder {
    std::vector<State> states;
    std::vector<double> progress;
    bool completed = false;
    platform::reactive::DisposablePtr stateSubscription;
    platform::reactive::DisposablePtr progressSubscription;

    explicit Recorder(const std::shared_ptr<Reader>& reader)
    {
        stateSubscription = reader->reactiveState()->signal().observe(platform::reactive::Handlers<State, platform::reactive::NoError> {
            .value = [this](const State& state) { states.push_back(state); },
            .completed = [this] { completed = true; },
        });
        progressSubscription = reader->reactiveProgress()->signal().observeValues([this](const double& value) { progress.push_back(value); });
    }
    ~Recorder()
    {
        if (stateSubscription)
            stateSubscription->dispose();
        if (progressSubscription)
            progressSubscription->dispose();
    }
};

std::optional<Reader::Error> readerError(const std::shared_ptr<Reader>& reader)
{
    if (auto error = media::errorAs<Reader::Error>(reader->error()))
        return *error;
    return std::nullopt;
}

TEST(Reader, ReportTableEveryCell)
{
    struct Row {
        State current;
        State reported;
        State outcome;
        std::optional<Reader::Error> error;
    };
    std::vector<Row> rows {
        { State::ready, State::ready, State::failed, Reader::Error::badState(State::ready, State::ready) },
        { State::ready, State::reading, State::reading, std::nullopt },
        { State::ready, State::finished, State::failed, Reader::Error::badState(State::finished, State::ready) },
        { State::ready, State::cancelled, State::cancelled, std::nullopt },
        { State::ready, State::failed, State::failed, std::nullopt },
        { State::reading, State::ready, State::failed, Reader::Error::badState(State::ready, State::reading) },
        { State::reading, State::reading, State::failed, Reader::Error::badState(State::reading, State::reading) },
        { State::reading, State::finished, State::finished, std::nullopt },
        { State::reading, State::cancelled, State::cancelled, std::nullopt },
        { State::reading, State::failed, State::failed, std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(Reader::name(row.current)) + " <- " + std::string(Reader::name(row.reported)));
        LoggerScope scope;
        auto reader = FakeReader::make();
        if (row.current == State::reading)
            reader->start();
        ASSERT_EQ(reader->state(), row.current);
        Recorder recorder(reader);
        auto reportedError = std::make_exception_ptr(std::runtime_error("subclass broke"));
        reader->report(row.reported, row.reported == State::failed ? reportedError : nullptr);
        EXPECT_EQ(reader->state(), row.outcome);
        ASSERT_EQ(recorder.states, std::vector<State> { row.outcome });
        EXPECT_EQ(recorder.completed, Reader::isTerminated(row.outcome));
        if (row.error) {
            EXPECT_EQ(readerError(reader), row.error);
        } else if (row.outcome == State::failed) {
            EXPECT_EQ(reader->error(), reportedError);
        } else {
            EXPECT_FALSE(reader->error());
        }
        auto errors = scope.logger->texts("error");
        if (row.outcome == State::failed) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], reader->description() + " failed with error: " + media::describeError(reader->error()));
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
}

TEST(Reader, ReportsAfterTerminationAreIgnored)
{
    for (State terminal : { State::finished, State::cancelled, State::failed }) {
        LoggerScope scope;
        auto reader = FakeReader::make();
        reader->start();
        reader->report(terminal);
        Recorder recorder(reader);
        auto logged = scope.logger->lines().size();
        for (State late : { State::ready, State::reading, State::finished, State::cancelled, State::failed })
            reader->report(late);
        EXPECT_EQ(reader->state(), terminal);
        EXPECT_TRUE(recorder.states.empty());
        EXPECT_EQ(scope.logger->lines().size(), logged);
        reader->start();
        reader->cancel();
        EXPECT_EQ(reader->read(), nullptr);
        EXPECT_EQ(reader->readCalls, 0);
        EXPECT_EQ(reader->state(), terminal);
    }
}

TEST(Reader, SilentStartFailsWithUnexpectedStateAndNoLogLine)
{
    LoggerScope scope;
    auto reader = FakeReader::make();
    reader->onStart = [](FakeReader&) { };
    Recorder recorder(reader);
    reader->start();
    EXPECT_EQ(reader->state(), State::failed);
    EXPECT_EQ(readerError(reader), Reader::Error::unexpectedState(State::reading, State::ready));
    EXPECT_TRUE(scope.logger->texts("error").empty());
    EXPECT_EQ(recorder.states, std::vector<State> { State::failed });
    EXPECT_TRUE(recorder.completed);
}

TEST(Reader, StartAndCancelValidation)
{
    struct Row {
        const char* name;
        State before;
        bool cancel;
        std::function<void(FakeReader&)> operation;
        State outcome;
        std::optional<Reader::Error> error;
        bool logged;
    };
    std::vector<Row> rows {
        { "start reports cancelled", State::ready, false, [](FakeReader& r) { r.report(State::cancelled); }, State::failed,
            Reader::Error::unexpectedState(State::reading, State::cancelled), true },
        { "start reports failed", State::ready, false, [](FakeReader& r) { r.report(State::failed); }, State::failed, std::nullopt, true },
        { "cancel of ready with default", State::ready, true, nullptr, State::cancelled, std::nullopt, false },
        { "finished during cancel of reading", State::reading, true, [](FakeReader& r) { r.report(State::finished); }, State::failed,
            Reader::Error::unexpectedState(State::cancelled, State::finished), true },
        { "finished during cancel of ready", State::ready, true, [](FakeReader& r) { r.report(State::finished); }, State::failed,
            Reader::Error::badState(State::finished, State::ready), true },
        { "silent cancel of reading", State::reading, true, [](FakeReader&) { }, State::failed,
            Reader::Error::unexpectedState(State::cancelled, State::reading), false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoggerScope scope;
        auto reader = FakeReader::make();
        if (row.before == State::reading)
            reader->start();
        if (row.cancel)
            reader->onCancel = row.operation;
        else
            reader->onStart = row.operation;
        if (row.cancel)
            reader->cancel();
        else
            reader->start();
        EXPECT_EQ(reader->state(), row.outcome);
        if (row.error) {
            EXPECT_EQ(readerError(reader), row.error);
        }
        EXPECT_EQ(scope.logger->texts("error").size(), row.logged ? 1u : 0u);
    }
}

TEST(Reader, ErrorThrownByReadFailsTheReaderAndGivesNoSample)
{
    LoggerScope scope;
    auto reader = FakeReader::make({ makeSample(0) });
    auto thrown = std::make_exception_ptr(std::runtime_error("decoder broke"));
    reader->onRead = [thrown](FakeReader&) -> media::SampleBufferPtr { std::rethrow_exception(thrown); };
    EXPECT_EQ(reader->read(), nullptr);
    EXPECT_EQ(reader->state(), State::failed);
    EXPECT_EQ(reader->error(), thrown);
    ASSERT_EQ(scope.logger->texts("error").size(), 1u);
    EXPECT_EQ(scope.logger->texts("error")[0], "FakeReader(size: <w:16 h:16>, fps: 10.0, length: 3.0s) failed with error: decoder broke");
}

TEST(Reader, ReadStartsAReadyReaderAndReturnsItsFirstSample)
{
    auto first = makeSample(0);
    auto reader = FakeReader::make({ first, makeSample(0.1) });
    EXPECT_EQ(reader->read(), first);
    EXPECT_EQ(reader->state(), State::reading);
    EXPECT_EQ(reader->startCalls, 1);
    reader->read();
    EXPECT_EQ(reader->read(), nullptr);
    EXPECT_EQ(reader->state(), State::finished);
    int reads = reader->readCalls;
    EXPECT_EQ(reader->read(), nullptr);
    EXPECT_EQ(reader->readCalls, reads);
}

TEST(Reader, ProgressFromSampleTimesAndFrameRate)
{
    auto reader = FakeReader::make({ makeSample(1.5), makeSample(1.5), makeSample(3.2) }, 3.0, 10.0);
    Recorder recorder(reader);
    reader->read();
    EXPECT_DOUBLE_EQ(reader->progress(), 0.533);
    EXPECT_DOUBLE_EQ(reader->output()->progress(), 0.533);
    reader->read();
    // The same progress twice sends one value.
    EXPECT_EQ(recorder.progress, std::vector<double> { 0.533 });
    reader->read();
    EXPECT_EQ(reader->progress(), 1.0);
    EXPECT_EQ(recorder.progress, (std::vector<double> { 0.533, 1.0 }));
    reader->read();
    EXPECT_EQ(reader->state(), State::finished);
    EXPECT_EQ(reader->progress(), 1.0);
}

TEST(Reader, ProgressWithoutFrameRateUsesThePresentationTimeAlone)
{
    auto reader = FakeReader::make({ makeSample(1.5) }, 3.0, std::nullopt);
    reader->read();
    EXPECT_DOUBLE_EQ(reader->progress(), 0.5);
}

TEST(Reader, OutputWithoutReaderReadsNothingAndKeepsItsProgress)
{
    std::shared_ptr<media::Output> output;
    {
        auto reader = FakeReader::make({ makeSample(1.0) });
        reader->start();
        output = reader->output();
        reader->onRead = nullptr;
    }
    EXPECT_EQ(output->reader(), nullptr);
    EXPECT_FALSE(output->isReadable());
    EXPECT_EQ(output->read(), nullptr);
    EXPECT_EQ(output->progress(), 0.0);
    bool ran = false;
    EXPECT_FALSE(output->mediator()->run([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(Reader, MediatorRunReportsAThrowAsFailure)
{
    LoggerScope scope;
    auto reader = FakeReader::make();
    auto result = reader->mediator()->run([]() -> int { throw std::runtime_error("inside"); });
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(reader->state(), State::failed);
    EXPECT_EQ(media::describeError(reader->error()), "inside");
    auto fine = reader->mediator()->run([] { return 5; });
    EXPECT_EQ(fine, 5);
}

TEST(Reader, MediatorLockIsRecursiveAndDefaultsHoldItWeakly)
{
    auto reader = FakeReader::make();
    bool inner = false;
    reader->mediator()->run([&] { reader->mediator()->run([&] { inner = true; }); });
    EXPECT_TRUE(inner);
    auto mediator = Reader::Mediator::make();
    int reports = 0;
    mediator->state = [&](State, std::exception_ptr) { ++reports; };
    auto start = mediator->start;
    mediator.reset();
    start();
    EXPECT_EQ(reports, 0);
}

// A decimal comma, as a German locale writes numbers.
struct CommaDecimal final : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(Reader, DescriptionIsLocaleIndependent)
{
    auto reader = FakeReader::make({}, 3.24, std::nullopt, platform::graphics::Size { 480.7, 270.2 }, "GIFReader");
    EXPECT_EQ(reader->description(), "GIFReader(size: <w:480 h:270>, fps: nil, length: 3.2s)");
    auto withRate = FakeReader::make({}, 1.25, 29.97, std::nullopt, "AssetReader");
    // The German C locale where the system has one; the C++ global locale always.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE");
    auto previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    auto text = withRate->description();
    std::locale::global(previous);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, "AssetReader(size: nil, fps: 30.0, length: 1.2s)");
}

TEST(Reader, ReactivePropertiesStartWithTheCurrentValue)
{
    auto reader = FakeReader::make();
    std::vector<State> states;
    reader->reactiveState()->producer().startWithValues([&](const State& state) { states.push_back(state); });
    reader->start();
    EXPECT_EQ(states, (std::vector<State> { State::ready, State::reading }));
    EXPECT_EQ(reader->reactiveState()->value(), State::reading);
}

TEST(Reader, NoCycleKeepsAReaderAlive)
{
    std::weak_ptr<Reader> weak;
    {
        auto reader = FakeReader::make({ makeSample(0) });
        reader->read();
        weak = reader;
    }
    EXPECT_TRUE(weak.expired());
}

}}
