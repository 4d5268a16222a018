#include "Tavro/Command/CommandTestSupport.hpp"

#include "Platform/UI/Application.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/View.Permission.hpp"

#include <limits>

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

using State = vistrel::ScreenRecordingSession::State;
using Mode = vistrel::ScreenSelection::Mode;

class ScreenRecordingSessionCommand : public CommandFixture {
protected:
    bool permissionWindowShown()
    {
        for (const auto& window : platform::ui::Application::shared().windows()) {
            if (std::dynamic_pointer_cast<SystemPermissionWindowController>(window->windowController()) && window->isVisible())
                return true;
        }
        return false;
    }
    void closePermissionWindow()
    {
        for (const auto& window : platform::ui::Application::shared().windows()) {
            if (std::dynamic_pointer_cast<SystemPermissionWindowController>(window->windowController()))
                window->close();
        }
    }
    // The session the start command made, if any.
    std::shared_ptr<vistrel::ScreenRecordingSession> started(const std::vector<std::shared_ptr<vistrel::ScreenRecordingSession>>& before)
    {
        for (const auto& made : manager->sessions()) {
            if (std::find(before.begin(), before.end(), made) == before.end())
                return made;
        }
        return nullptr;
    }
};

// One row per way a start ends: the checks asked in order, and whether a session
// was made. The output folder is checked before any permission, and the
// accessibility permission only when keystrokes are drawn.
TEST_F(ScreenRecordingSessionCommand, StartChecksInOrderAndStopsAtTheFirstRefusal)
{
    struct Row {
        const char* name;
        std::optional<State> existing;
        bool output, capture, keystrokes, control;
        std::vector<std::string> asked;
        bool starts;
        bool permissionWindow;
    };
    const Row rows[] = {
        {"all granted", std::nullopt, true, true, true, true, {"output", "capture", "control"}, true, false},
        {"keystrokes off", std::nullopt, true, true, false, false, {"output", "capture"}, true, false},
        {"selecting", State::selecting, true, true, true, true, {}, false, false},
        {"recording", State::recording, true, true, true, true, {}, false, false},
        {"counting", State::counting, true, true, true, true, {}, false, false},
        {"finishing", State::finishing, true, true, true, true, {"output", "capture", "control"}, true, false},
        {"no output folder", std::nullopt, false, false, true, false, {"output"}, false, false},
        {"no screen capture", std::nullopt, true, false, true, false, {"output", "capture"}, false, true},
        {"no accessibility", std::nullopt, true, true, true, false, {"output", "capture", "control"}, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& made : manager->sessions())
            made->cancel();
        if (row.existing) {
            ASSERT_EQ(sessionIn(*row.existing)->state(), *row.existing);
        }
        canOutput = row.output;
        canCapture = row.capture;
        canControl = row.control;
        Preferences::capture().keyboardInteractions->set(row.keystrokes);
        asked.clear();
        const auto before = manager->sessions();
        StartScreenRecordingSessionCommand(Mode::window, recordingEnvironment).execute();
        // The permission window reads both permissions as it opens: the command's own
        // questions come first.
        if (row.permissionWindow) {
            EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + std::min(asked.size(), row.asked.size())), row.asked);
        } else {
            EXPECT_EQ(asked, row.asked);
        }
        auto made = started(before);
        EXPECT_EQ(made != nullptr, row.starts);
        if (made) {
            EXPECT_EQ(made->state(), State::selecting);
            EXPECT_EQ(made->delegate(), recordingEnvironment->delegate);
            EXPECT_EQ(recordingEnvironment->delegate->mode(), Mode::window);
            EXPECT_EQ(selector->mode(), Mode::window);
            EXPECT_TRUE(selector->isVisible());
        }
        EXPECT_EQ(permissionWindowShown(), row.permissionWindow);
        closePermissionWindow();
    }
}

TEST_F(ScreenRecordingSessionCommand, TheSessionTakesTheDurationAndCountdownPreferences)
{
    const auto& capture = Preferences::capture();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Row {
        double duration;
        std::optional<double> expected;
    };
    for (auto [duration, expected] : {Row {infinity, std::nullopt}, Row {30, 30.0}, Row {0, 0.0}}) {
        for (const auto& made : manager->sessions())
            made->cancel();
        capture.duration->set(duration);
        capture.countdown->set(0);
        StartScreenRecordingSessionCommand(Mode::area, recordingEnvironment).execute();
        auto made = manager->selectingSession();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->recordingDuration(), expected) << duration;
        EXPECT_EQ(made->recordingCountdown(), 0.0) << "a present countdown, also 0";
    }
}

TEST_F(ScreenRecordingSessionCommand, LaterPreferenceValuesReachTheSessionWhileItLives)
{
    const auto& capture = Preferences::capture();
    capture.duration->set(30);
    capture.countdown->set(2);
    StartScreenRecordingSessionCommand(Mode::area, recordingEnvironment).execute();
    std::weak_ptr<vistrel::ScreenRecordingSession> weak = manager->selectingSession();
    auto made = weak.lock();
    ASSERT_TRUE(made);

    // Selecting: both followed.
    capture.countdown->set(5);
    EXPECT_EQ(made->recordingCountdown(), 5.0);
    capture.duration->set(std::numeric_limits<double>::infinity());
    EXPECT_EQ(made->recordingDuration(), std::nullopt);

    // Counting down: the countdown is no longer taken, the duration still is.
    capture.countdown->set(0.3);
    selector->select(petrin::Rect::make(100, 100, 400, 300), vistrel::Screen::screens()[0]);
    // The fixture's test recorder in place of a real one.
    freshRig();
    made->setDelegate(delegate);
    made->record();
    ASSERT_EQ(made->state(), State::counting);
    capture.countdown->set(9);
    EXPECT_EQ(made->recordingCountdown(), 0.3);
    capture.duration->set(10);
    EXPECT_EQ(made->recordingDuration(), 10.0);

    // Recording: the duration in both directions.
    ASSERT_TRUE(support::pumpUntil([&] { return made->state() == State::recording; }, std::chrono::seconds(60)));
    capture.duration->set(std::numeric_limits<double>::infinity());
    EXPECT_EQ(made->recordingDuration(), std::nullopt);
    capture.duration->set(10);
    EXPECT_EQ(made->recordingDuration(), 10.0);

    // Gone: its subscriptions went with it.
    made->cancel();
    made.reset();
    for (const auto& left : manager->sessions())
        left->cancel();
    EXPECT_TRUE(weak.expired());
    capture.duration->set(20);
    capture.countdown->set(1);
}

// Each session's subscriptions end with it: a thousand sessions leave nothing behind
// on either preference.
TEST_F(ScreenRecordingSessionCommand, ReleasedSessionsLeaveNoSubscription)
{
    const auto& capture = Preferences::capture();
    std::vector<std::weak_ptr<vistrel::ScreenRecordingSession>> made;
    for (int index = 0; index < 1000; ++index) {
        StartScreenRecordingSessionCommand(Mode::area, recordingEnvironment).execute();
        auto session = manager->selectingSession();
        ASSERT_TRUE(session);
        made.push_back(session);
        EXPECT_FALSE(session->lifetime()->hasEnded());
        session->cancel();
    }
    for (const auto& weak : made)
        EXPECT_TRUE(weak.expired());
    // A write now calls into no session (a live subscription would hold a weak
    // reference only, so this is what the lifetimes are for: ended, disposed).
    capture.countdown->set(4);
    capture.duration->set(8);
}

TEST_F(ScreenRecordingSessionCommand, ToggleSwitchesStopsOrStarts)
{
    // Selecting with a selector: only the mode changes, both ways.
    auto selecting = sessionIn(State::selecting);
    selector->setMode(Mode::area);
    ToggleScreenRecordingSessionCommand(Mode::window, recordingEnvironment).execute();
    EXPECT_EQ(selector->mode(), Mode::window);
    ToggleScreenRecordingSessionCommand(Mode::window, recordingEnvironment).execute();
    EXPECT_EQ(selector->mode(), Mode::window);
    EXPECT_EQ(manager->sessions().size(), 1u);
    EXPECT_EQ(selecting->state(), State::selecting);
    selecting->cancel();

    // Recording: stopped, whatever the mode.
    auto recording = sessionIn(State::recording);
    ToggleScreenRecordingSessionCommand(Mode::area, recordingEnvironment).execute();
    EXPECT_EQ(recording->state(), State::finishing);
    rigs.back().writer->report(media::Writer::State::finished);
    EXPECT_EQ(recording->state(), State::finished);

    // None: the start command runs on the spot, with its checks.
    asked.clear();
    ToggleScreenRecordingSessionCommand(Mode::area, recordingEnvironment).execute();
    EXPECT_EQ(asked, (std::vector<std::string>{"output", "capture", "control"}));
    ASSERT_TRUE(manager->selectingSession());
    EXPECT_EQ(recordingEnvironment->delegate->mode(), Mode::area);
}

TEST_F(ScreenRecordingSessionCommand, StopCancelsASelectionStopsARecordingAndLeavesACountdown)
{
    auto selecting = sessionIn(State::selecting);
    StopRecordingSessionCommand(recordingEnvironment).execute();
    EXPECT_EQ(selecting->state(), State::cancelled);

    auto recording = sessionIn(State::recording);
    StopRecordingSessionCommand(recordingEnvironment).execute();
    EXPECT_EQ(recording->state(), State::finishing);
    rigs.back().writer->report(media::Writer::State::finished);

    auto counting = sessionIn(State::counting);
    StopRecordingSessionCommand(recordingEnvironment).execute();
    EXPECT_EQ(counting->state(), State::counting);

    counting->cancel();
    asked.clear();
    StopRecordingSessionCommand(recordingEnvironment).execute();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(manager->sessions().empty());
}

}}
}
