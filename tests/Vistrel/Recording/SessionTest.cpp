#include "Vistrel/FakeScreens.hpp"
#include "Vistrel/Recording/SessionFixtures.hpp"

#include "Platform/Display/WindowServer.hpp"
#include "Sturdel/Error.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

namespace vistrel::test {
namespace { namespace TAVRO_TEST_FILE {

using State = ScreenRecordingSession::State;
using RecorderState = media::Recorder::State;
using ErrorKind = ScreenRecordingSession::Error::Kind;

std::optional<ErrorKind> errorKind(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ScreenRecordingSession::Error& e) {
        return e.kind();
    } catch (...) {
    }
    return std::nullopt;
}

std::string errorText(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const sturdel::Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

class SessionTest : public SelectorSessionTest {
protected:
    std::shared_ptr<ScreenRecordingSession> makeSession(std::optional<double> duration = std::nullopt)
    {
        session = ScreenRecordingSession::make(delegate, nullptr, nullptr, duration, scheduler);
        subscription = session->reactiveState()->signal().observe(
            platform::reactive::Handlers<State, platform::reactive::NoError> {
                .value = [this](const State& state) { states.push_back(state); },
                .completed = [this] { completed = true; },
            });
        return session;
    }
    void selectArea() { selector->select(petrin::Rect::make(100, 100, 400, 300), Screen::screens()[0]); }
    std::shared_ptr<ScreenRecordingSession> recordingSession(std::optional<double> duration = std::nullopt)
    {
        makeSession(duration);
        session->select();
        selectArea();
        session->record();
        return session;
    }

    platform::reactive::DisposablePtr subscription;
    std::vector<State> states;
    bool completed = false;
};

TEST(SessionStateTexts, AreTheCaseNamesAndOnlyThoseReadBack)
{
    const std::pair<State, const char*> table[] = {{State::ready, "ready"}, {State::selecting, "selecting"}, {State::counting, "counting"},
        {State::recording, "recording"}, {State::finishing, "finishing"}, {State::finished, "finished"},
        {State::cancelling, "cancelling"}, {State::cancelled, "cancelled"}, {State::failed, "failed"}};
    for (auto [state, text] : table) {
        EXPECT_EQ(ScreenRecordingSession::rawValue(state), text);
        EXPECT_EQ(ScreenRecordingSession::fromRawValue(text), state);
    }
    EXPECT_EQ(ScreenRecordingSession::fromRawValue("Ready"), std::nullopt);
    EXPECT_EQ(ScreenRecordingSession::fromRawValue(""), std::nullopt);
    EXPECT_EQ(ScreenRecordingSession::matchingRecorderState(State::counting), RecorderState::ready);
    EXPECT_EQ(ScreenRecordingSession::matchingRecorderState(State::failed), std::nullopt);
}

TEST_F(SessionTest, ANewSessionIsReadyWithItsDurationLimit)
{
    makeSession(12);
    EXPECT_EQ(session->state(), State::ready);
    EXPECT_FALSE(session->error());
    EXPECT_FALSE(session->hasTimer());
    EXPECT_FALSE(session->recordingTime());
    EXPECT_FALSE(session->recordingCountdown());
    EXPECT_EQ(session->recordingDuration(), 12.0);
}

TEST_F(SessionTest, SelectShowsTheDelegatesSelectorOnce)
{
    makeSession();
    session->select();
    EXPECT_EQ(session->state(), State::selecting);
    EXPECT_TRUE(selector->isVisible());
    EXPECT_TRUE(selector->isEnabled());
    session->select();
    EXPECT_EQ(delegate->selectorRequests, 1);
    EXPECT_EQ(states, std::vector<State>{State::selecting});
    EXPECT_EQ(logger->lines, std::vector<std::string>{"info: Screen recording session changed state: ready \u2192 selecting."});
}

TEST_F(SessionTest, SelectWithoutDelegateFailsUnconfigured)
{
    session = ScreenRecordingSession::make({}, nullptr, nullptr, std::nullopt, scheduler);
    subscription = session->reactiveState()->signal().observe(platform::reactive::Handlers<State, platform::reactive::NoError> {
        .value = [this](const State& state) { states.push_back(state); },
        .completed = [this] { completed = true; },
    });
    session->select();
    EXPECT_EQ(session->state(), State::failed);
    EXPECT_EQ(errorKind(session->error()), ErrorKind::unconfiguredSelector);
    EXPECT_EQ(states, std::vector<State>{State::failed});
    EXPECT_TRUE(completed);
    EXPECT_EQ(logger->lines, (std::vector<std::string>{"info: Screen recording session changed state: ready \u2192 selecting.",
                                 "error: Screen recording session has failed with error: unconfiguredSelector."}));
}

TEST_F(SessionTest, ASelectorDelegateThatThrowsFailsWithItsError)
{
    delegate->throwSelector = true;
    makeSession();
    session->select();
    EXPECT_EQ(session->state(), State::failed);
    EXPECT_EQ(errorText(session->error()), "no selector here");
    EXPECT_EQ(logger->lines, std::vector<std::string>{"error: Screen recording session has failed with error: no selector here."});
}

TEST_F(SessionTest, ACountdownLocksTheSelectorAndAsksForTheRecorderAtItsEnd)
{
    makeSession();
    session->setRecordingCountdown(3);
    session->select();
    selectArea();
    const auto start = scheduler->now();
    session->record();
    EXPECT_EQ(session->state(), State::counting);
    EXPECT_FALSE(selector->isEnabled());
    EXPECT_TRUE(selector->isVisible());
    EXPECT_EQ(session->recordingTime(), start + VirtualScheduler::toDuration(3));
    scheduler->advance(2.9);
    EXPECT_EQ(delegate->recorderRequests, 0);
    scheduler->advance(0.1);
    EXPECT_EQ(delegate->recorderRequests, 1);
    EXPECT_EQ(delegate->requestedSelection, selector->selection());
    EXPECT_EQ(session->state(), State::recording);
    EXPECT_EQ(rig.recorder->state(), RecorderState::recording);
    EXPECT_EQ(session->recordingTime(), start + VirtualScheduler::toDuration(3));
    EXPECT_EQ(states, (std::vector<State>{State::selecting, State::counting, State::recording}));
}

TEST_F(SessionTest, NoPositiveCountdownRecordsAtOnce)
{
    for (std::optional<double> countdown : {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-2.0)}) {
        RecorderRig fresh;
        delegate->recorder = fresh.recorder;
        states.clear();
        makeSession();
        session->setRecordingCountdown(countdown);
        session->select();
        selectArea();
        scheduler->advance(1);
        session->record();
        EXPECT_EQ(session->state(), State::recording);
        EXPECT_EQ(session->recordingTime(), scheduler->now());
        EXPECT_EQ(fresh.recorder->state(), RecorderState::recording);
        session->cancel();
        selector->setVisible(false);
    }
}

TEST_F(SessionTest, RecordWithoutASelectionDoesNothingAlsoWithACountdown)
{
    makeSession();
    session->select();
    session->record();
    EXPECT_EQ(session->state(), State::selecting);
    session->setRecordingCountdown(3);
    session->record();
    EXPECT_EQ(session->state(), State::selecting);
    EXPECT_FALSE(session->hasTimer());
}

TEST_F(SessionTest, ADelegateWithoutRecorderFailsUnconfigured)
{
    delegate->recorder = nullptr;
    recordingSession();
    EXPECT_EQ(session->state(), State::failed);
    EXPECT_EQ(errorKind(session->error()), ErrorKind::unconfiguredRecorder);
    EXPECT_FALSE(selector->isVisible());
}

TEST_F(SessionTest, CancelWhileSelectingOrCountingEndsAtOnce)
{
    for (bool counting : {false, true}) {
        states.clear();
        makeSession();
        session->setRecordingCountdown(3);
        session->select();
        if (counting) {
            selectArea();
            session->record();
            ASSERT_TRUE(session->hasTimer());
        }
        session->cancel();
        EXPECT_EQ(session->state(), State::cancelled);
        EXPECT_FALSE(selector->isVisible());
        EXPECT_FALSE(session->hasTimer());
        EXPECT_EQ(states.back(), State::cancelled);
        EXPECT_EQ(std::count(states.begin(), states.end(), State::cancelling), 0);
        scheduler->advance(5);
        EXPECT_EQ(delegate->recorderRequests, 0);
    }
}

TEST_F(SessionTest, CancelOnAReadySessionEndsCancelled)
{
    makeSession();
    session->cancel();
    EXPECT_EQ(session->state(), State::cancelled);
    EXPECT_TRUE(completed);
}

TEST_F(SessionTest, CancelWhileRecordingEndsWhenTheRecorderHasCancelled)
{
    recordingSession();
    session->cancel();
    // The test writer confirms a cancel inside the call, so the recorder's report
    // arrives while the session is still entering cancelling.
    EXPECT_EQ(rig.recorder->state(), RecorderState::cancelled);
    EXPECT_EQ(session->state(), State::cancelled);
    EXPECT_EQ(states, (std::vector<State>{State::selecting, State::recording, State::cancelled}));
    EXPECT_FALSE(selector->isVisible());
    EXPECT_EQ(logger->lines.back(), "info: Screen recording session changed state: cancelling \u2192 cancelled.");
}

TEST_F(SessionTest, StopFinishesWhenTheRecorderHasFinished)
{
    recordingSession();
    session->stop();
    EXPECT_EQ(session->state(), State::finishing);
    EXPECT_EQ(rig.recorder->state(), RecorderState::finishing);
    rig.writer->report(media::Writer::State::finished);
    EXPECT_EQ(session->state(), State::finished);
    EXPECT_EQ(states, (std::vector<State>{State::selecting, State::recording, State::finishing, State::finished}));
    EXPECT_TRUE(completed);
    // Nothing acts on an ended session.
    session->cancel();
    session->stop();
    EXPECT_EQ(session->state(), State::finished);
}

TEST_F(SessionTest, OperationsOutsideTheirStatesDoNothing)
{
    makeSession();
    session->setRecordingCountdown(3);
    session->select();
    session->set(std::shared_ptr<ScreenSelector>());
    EXPECT_EQ(session->selector(), selector);
    selectArea();
    session->record();
    session->stop();
    EXPECT_EQ(session->state(), State::counting);
    RecorderRig other;
    session->set(other.recorder);
    EXPECT_EQ(session->recorder(), nullptr);
}

TEST_F(SessionTest, TheDurationLimitCountsTheTimeAlreadyRecorded)
{
    struct Case {
        const char* what;
        std::optional<double> change;
        double expectedStopAfterChange;
    };
    const Case cases[] = {{"shortened below the elapsed time", 5.0, 0.0}, {"lengthened", 20.0, 13.0}};
    for (const auto& c : cases) {
        RecorderRig fresh;
        delegate->recorder = fresh.recorder;
        recordingSession(10);
        scheduler->advance(7);
        session->setRecordingDuration(c.change);
        scheduler->advance(c.expectedStopAfterChange - 0.001 > 0 ? c.expectedStopAfterChange - 0.001 : 0);
        if (c.expectedStopAfterChange > 0) {
            EXPECT_EQ(session->state(), State::recording) << c.what;
            scheduler->advance(0.001);
        }
        EXPECT_EQ(session->state(), State::finishing) << c.what;
        session->cancel();
        selector->setVisible(false);
    }
}

TEST_F(SessionTest, ALimitOfTenSecondsStopsAndNoneRemovesIt)
{
    recordingSession(10);
    scheduler->advance(9.99);
    EXPECT_EQ(session->state(), State::recording);
    scheduler->advance(0.01);
    EXPECT_EQ(session->state(), State::finishing);

    RecorderRig fresh;
    delegate->recorder = fresh.recorder;
    session->cancel();
    selector->setVisible(false);
    recordingSession(10);
    session->setRecordingDuration(std::nullopt);
    EXPECT_FALSE(session->hasTimer());
    scheduler->advance(60);
    EXPECT_EQ(session->state(), State::recording);
}

TEST_F(SessionTest, TheLimitCountsFromTheCapturesFirstFrame)
{
    RecorderRig warmingUp(false);
    delegate->recorder = warmingUp.recorder;
    recordingSession(10);
    ASSERT_EQ(session->state(), State::recording);
    const auto pressed = session->recordingTime();
    EXPECT_FALSE(session->hasTimer()) << "nothing recorded yet";
    scheduler->advance(30);
    EXPECT_EQ(session->state(), State::recording);

    warmingUp.captor->deliver(mediatest::makeSample(0));
    ASSERT_TRUE(session->recordingTime());
    EXPECT_EQ(*session->recordingTime() - *pressed, std::chrono::seconds(30)) << "the recording begins at its first frame";
    scheduler->advance(9.99);
    EXPECT_EQ(session->state(), State::recording);
    warmingUp.captor->deliver(mediatest::makeSample(1));
    scheduler->advance(0.01);
    EXPECT_EQ(session->state(), State::finishing) << "later frames move nothing";
}

TEST_F(SessionTest, ACountdownChangedWhileCountingKeepsItsEndAndClearedRecordsAtOnce)
{
    makeSession();
    session->setRecordingCountdown(3);
    session->select();
    selectArea();
    session->record();
    scheduler->advance(1);
    session->setRecordingCountdown(10);
    scheduler->advance(2);
    EXPECT_EQ(session->state(), State::recording);

    RecorderRig fresh;
    delegate->recorder = fresh.recorder;
    session->cancel();
    selector->setVisible(false);
    makeSession();
    session->setRecordingCountdown(3);
    session->select();
    selectArea();
    session->record();
    session->setRecordingCountdown(std::nullopt);
    EXPECT_EQ(session->state(), State::recording);
}

TEST_F(SessionTest, ACountdownEndingWithoutSelectionFails)
{
    makeSession();
    session->setRecordingCountdown(3);
    session->select();
    selectArea();
    session->record();
    selector->setSelection(std::nullopt);
    scheduler->advance(3);
    EXPECT_EQ(session->state(), State::failed);
    EXPECT_EQ(errorKind(session->error()), ErrorKind::missingSelection);
    EXPECT_EQ(delegate->recorderRequests, 0);
}

TEST_F(SessionTest, AFailingRecorderFailsTheSessionWithItsReason)
{
    recordingSession();
    rig.writer->report(media::Writer::State::failed, std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_EQ(session->state(), State::failed);
    EXPECT_EQ(errorKind(session->error()), ErrorKind::recorder);
    EXPECT_NE(errorText(session->error()).find("disk full"), std::string::npos);
    EXPECT_FALSE(selector->isVisible());
    EXPECT_FALSE(session->hasTimer());
}

TEST_F(SessionTest, ARecorderThatEndsOnItsOwnFinishesTheSessionWithItsMovie)
{
    // The roads by which a recorder reaches finishing without the session asking:
    // its captor interrupted (the recorded window went away) or stopped behind the
    // session's back; the writer then closes the movie at once or later.
    struct Road {
        const char* name;
        std::function<void(RecorderRig&)> end;
        bool writerFinishesAtOnce;
    };
    const Road roads[] = {
        {"captor interrupted", [](RecorderRig& rig) {
             rig.captor->report(media::Captor::State::interrupted, std::make_exception_ptr(std::runtime_error("window gone")));
         }, false},
        {"captor interrupted, writer at once", [](RecorderRig& rig) {
             rig.captor->report(media::Captor::State::interrupted, std::make_exception_ptr(std::runtime_error("window gone")));
         }, true},
        {"recorder stopped", [](RecorderRig& rig) { rig.recorder->stop(); }, false},
        {"recorder stopped, writer at once", [](RecorderRig& rig) { rig.recorder->stop(); }, true},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        rig = RecorderRig();
        delegate->recorder = rig.recorder;
        if (road.writerFinishesAtOnce)
            rig.writer->onStop = [](mediatest::FakeWriter& writer) { writer.report(media::Writer::State::finished); };
        states.clear();
        completed = false;
        selector->setVisible(false);
        recordingSession();
        ASSERT_EQ(session->state(), State::recording);
        road.end(rig);
        if (!road.writerFinishesAtOnce) {
            EXPECT_EQ(session->state(), State::finishing);
            rig.writer->report(media::Writer::State::finished);
        }
        EXPECT_EQ(rig.recorder->state(), RecorderState::finished);
        EXPECT_EQ(session->state(), State::finished);
        EXPECT_FALSE(session->error());
        EXPECT_EQ(rig.writer->cancelCalls, 0) << "the movie is kept";
        EXPECT_EQ(states, (std::vector<State>{State::selecting, State::recording, State::finishing, State::finished}));
        EXPECT_TRUE(completed);
        EXPECT_FALSE(selector->isVisible());
    }
}

TEST_F(SessionTest, AFailingSessionCancelsARecordingRecorderButNeverAFinishingOne)
{
    // The recorder starts behind the session's back while it is still selecting:
    // the session fails and cancels it, so capture does not run on.
    makeSession();
    session->set(rig.recorder);
    session->select();
    rig.recorder->start();
    EXPECT_EQ(session->state(), State::failed);
    EXPECT_EQ(errorText(session->error()), "unexpectedRecorderState(expected: ready, actual: recording)");
    EXPECT_EQ(rig.recorder->state(), RecorderState::cancelled);
    EXPECT_EQ(rig.writer->cancelCalls, 1);

    // A recorder whose captor breaks inside its start reports finishing straight
    // away: the session fails, and the movie being closed is left to finish.
    RecorderRig finishing;
    finishing.captor = mediatest::TestCaptor::make([](mediatest::TestCaptor& self) {
        self.report(media::Captor::State::capturing);
        self.report(media::Captor::State::interrupted, std::make_exception_ptr(std::runtime_error("screen gone")));
    });
    finishing.recorder = media::Recorder::make(finishing.captor, finishing.writer);
    states.clear();
    selector->setVisible(false);
    makeSession();
    session->set(finishing.recorder);
    session->select();
    finishing.recorder->start();
    EXPECT_EQ(session->state(), State::failed);
    EXPECT_EQ(errorText(session->error()), "unexpectedRecorderState(expected: ready, actual: finishing)");
    EXPECT_EQ(finishing.recorder->state(), RecorderState::finishing);
    EXPECT_EQ(finishing.writer->cancelCalls, 0);
    finishing.writer->report(media::Writer::State::finished);
    EXPECT_EQ(finishing.recorder->state(), RecorderState::finished);
}

// The session has already failed while its recorder closes the movie; the writer
// failing after that must not replace the session's error nor log again.
TEST_F(SessionTest, AnErrorAfterTheEndIsDropped)
{
    RecorderRig finishing;
    finishing.captor = mediatest::TestCaptor::make([](mediatest::TestCaptor& self) {
        self.report(media::Captor::State::capturing);
        self.report(media::Captor::State::interrupted, std::make_exception_ptr(std::runtime_error("screen gone")));
    });
    finishing.recorder = media::Recorder::make(finishing.captor, finishing.writer);
    makeSession();
    session->set(finishing.recorder);
    session->select();
    finishing.recorder->start();
    ASSERT_EQ(session->state(), State::failed);
    ASSERT_EQ(finishing.recorder->state(), RecorderState::finishing);
    auto const before = logger->lines;
    auto const firstError = errorText(session->error());

    finishing.writer->report(media::Writer::State::failed, std::make_exception_ptr(std::runtime_error("disk full")));
    ASSERT_EQ(finishing.recorder->state(), RecorderState::failed) << "the failure reached the session's recorder";
    EXPECT_EQ(session->state(), State::failed);
    EXPECT_EQ(errorText(session->error()), firstError);
    EXPECT_EQ(logger->lines, before);
    EXPECT_EQ(states, (std::vector<State>{State::selecting, State::failed}));
}

TEST_F(SessionTest, AReleasedSessionLeavesItsTimerHarmless)
{
    makeSession();
    session->setRecordingCountdown(3);
    session->select();
    selectArea();
    session->record();
    session.reset();
    subscription->dispose();
    scheduler->advance(5);
    EXPECT_EQ(delegate->recorderRequests, 0);
}

// Sessions are told apart by identity, never by their values: two fresh ones with
// equal values are still two sessions, and a session stays itself through changes.
TEST_F(SessionTest, SessionsAreEqualOnlyToThemselves)
{
    auto a = ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt, scheduler);
    auto b = ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt, scheduler);
    EXPECT_FALSE(*a == *b);
    EXPECT_TRUE(*a == *a);
    std::unordered_set<std::reference_wrapper<const ScreenRecordingSession>, std::hash<ScreenRecordingSession>, std::equal_to<>> set {*a, *b};
    EXPECT_EQ(set.size(), 2u);
    auto const hash = std::hash<ScreenRecordingSession>()(*a);
    a->setRecordingCountdown(3);
    EXPECT_EQ(std::hash<ScreenRecordingSession>()(*a), hash);
    EXPECT_TRUE(set.contains(*a));
}

}}
}
