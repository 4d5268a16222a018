#pragma once

#include "Tavro/Command/Command.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vistrel {
class ScreenRecordingSession;
class ScreenRecordingSessionManager;
}

namespace tavro {

class Delegate;

// Starts a recording session, the only place one is made: refuses while a session
// selects or records, then needs the output folder, the screen-recording permission
// and, when keystrokes are drawn, the accessibility permission, in that order; a
// refusal is silent but for the window that fixes its cause. The session gets the
// shared delegate, the capture countdown and duration (kept in step with their
// preferences for the session's life), joins the session manager and selects.
// A session counting down blocks a start as well: it holds the one shared selector.
// Main thread.
class StartScreenRecordingSessionCommand final : public Command {
public:
    explicit StartScreenRecordingSessionCommand(std::optional<vistrel::ScreenSelection::Mode> mode) : m_mode(mode) { }

    std::optional<vistrel::ScreenSelection::Mode> mode() const { return m_mode; }
    void setMode(std::optional<vistrel::ScreenSelection::Mode> mode) { m_mode = mode; }

    void execute() override;

private:
    std::optional<vistrel::ScreenSelection::Mode> m_mode;
};

// What the selection hotkeys and menus run: switches an open selection's mode, stops
// a recording, or starts a session. Main thread.
class ToggleScreenRecordingSessionCommand final : public Command {
public:
    explicit ToggleScreenRecordingSessionCommand(std::optional<vistrel::ScreenSelection::Mode> mode) : m_mode(mode) { }

    std::optional<vistrel::ScreenSelection::Mode> mode() const { return m_mode; }
    void setMode(std::optional<vistrel::ScreenSelection::Mode> mode) { m_mode = mode; }

    void execute() override;

private:
    std::optional<vistrel::ScreenSelection::Mode> m_mode;
};

// What the stop hotkey runs: cancels a selection, or stops a recording. Main thread.
class StopRecordingSessionCommand final : public Command {
public:
    void execute() override;
};

// The one delegate of every session the start command makes, made on first use.
std::shared_ptr<Delegate> sessionDelegate();

// The session manager every command and the selector's toolset use: the default
// one, or the one a test put in its place.
std::shared_ptr<vistrel::ScreenRecordingSessionManager> recordingSessionManager();

// Stand-ins for tests: the session manager (none: the default one) and the
// output-folder check (none: the general preferences' `canOutput`).
void setRecordingSessionManagerForTesting(std::shared_ptr<vistrel::ScreenRecordingSessionManager> manager);
void setOutputCheckForTesting(std::function<bool(bool request)> check);

}
