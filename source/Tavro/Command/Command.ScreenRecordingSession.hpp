#pragma once

#include "Tavro/Command/Command.RecordingEnvironment.hpp"
#include "Tavro/Command/Command.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tavro {

// Starts a recording session, the only place one is made: refuses while a session
// selects or records, then needs the output folder, the screen-recording permission
// and, when keystrokes are drawn, the accessibility permission, in that order; a
// refusal is silent but for the window that fixes its cause. The session gets the
// environment's delegate, the capture countdown and duration (kept in step with their
// preferences for the session's life), joins the environment's session manager and
// selects.
// A session counting down blocks a start as well: it holds the one shared selector.
// Main thread.
class StartScreenRecordingSessionCommand final : public Command {
public:
    StartScreenRecordingSessionCommand(std::optional<vistrel::ScreenSelection::Mode> mode, std::shared_ptr<const RecordingEnvironment> environment)
        : m_mode(mode)
        , m_environment(std::move(environment))
    {
    }

    std::optional<vistrel::ScreenSelection::Mode> mode() const { return m_mode; }
    void setMode(std::optional<vistrel::ScreenSelection::Mode> mode) { m_mode = mode; }

    void execute() override;

private:
    std::optional<vistrel::ScreenSelection::Mode> m_mode;
    std::shared_ptr<const RecordingEnvironment> m_environment;
};

// What the selection hotkeys and menus run: switches an open selection's mode, stops
// a recording, or starts a session. Main thread.
class ToggleScreenRecordingSessionCommand final : public Command {
public:
    ToggleScreenRecordingSessionCommand(std::optional<vistrel::ScreenSelection::Mode> mode, std::shared_ptr<const RecordingEnvironment> environment)
        : m_mode(mode)
        , m_environment(std::move(environment))
    {
    }

    std::optional<vistrel::ScreenSelection::Mode> mode() const { return m_mode; }
    void setMode(std::optional<vistrel::ScreenSelection::Mode> mode) { m_mode = mode; }

    void execute() override;

private:
    std::optional<vistrel::ScreenSelection::Mode> m_mode;
    std::shared_ptr<const RecordingEnvironment> m_environment;
};

// What the stop hotkey runs: cancels a selection, or stops a recording. Main thread.
class StopRecordingSessionCommand final : public Command {
public:
    explicit StopRecordingSessionCommand(std::shared_ptr<const RecordingEnvironment> environment) : m_environment(std::move(environment)) { }

    void execute() override;

private:
    std::shared_ptr<const RecordingEnvironment> m_environment;
};

}
