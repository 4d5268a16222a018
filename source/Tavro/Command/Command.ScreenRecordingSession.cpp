#include "Tavro/Command/Command.ScreenRecordingSession.hpp"

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Application.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.Delegate.hpp"
#include "Tavro/UI/View/View.OutputDirectory.hpp"
#include "Tavro/UI/View/View.Permission.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/Recording.Session.hpp"
#include "Vistrel/Selector/Selector.hpp"

#include <cmath>
#include <limits>

namespace tavro {

namespace {

// The permission window in front, as the key window, when the answer is no; it reads
// the same permissions as the command.
bool orRequestPermission(bool granted, const Permissions& permissions)
{
    if (granted)
        return true;
    platform::ui::Application::shared().activate(true);
    auto controller = construct<SystemPermissionWindowController>();
    controller->setPermissions(permissions);
    if (controller->isWindowLoaded())
        controller->window()->makeKeyAndOrderFront(nullptr);
    return false;
}

std::optional<double> limit(double seconds)
{
    if (seconds == std::numeric_limits<double>::infinity())
        return std::nullopt;
    return seconds;
}

// Later values of `preference` handed to the session while it lives; the
// subscription ends with the session.
template<class Apply>
void follow(const std::shared_ptr<vistrel::ScreenRecordingSession>& session, const Preferences::Defaulting<double>& preference, Apply apply)
{
    std::weak_ptr<vistrel::ScreenRecordingSession> weak = session;
    auto subscription = preference->observe([weak, apply](const double& value) {
        if (auto held = weak.lock())
            apply(*held, value);
    });
    if (!subscription)
        return;
    *session->lifetime() += platform::reactive::ActionDisposable::make([subscription] { subscription->dispose(); });
}

}

void StartScreenRecordingSessionCommand::execute()
{
    const auto& environment = *m_environment;
    auto sessions = environment.sessions;
    if (sessions->hasSelectingSession() || sessions->hasRecordingSession())
        return;
    // A session counting down holds the shared selector locked: a second one would
    // be left selecting behind a hidden selector once the first ended.
    if (sessions->countingSession())
        return;
    const auto& capture = Preferences::capture();
    const bool drawsKeystrokes = capture.keyboardInteractions->get();
    if (!environment.canOutput(true)) {
        // The folder dialog this opened starts the selection once a folder is chosen:
        // the user does not press the hotkey again.
        if (auto dialog = OutputDirectoryWindowController::shown()) {
            dialog->whenChosen([mode = m_mode, environment = m_environment] { StartScreenRecordingSessionCommand(mode, environment).execute(); });
        }
        return;
    }
    if (!orRequestPermission(environment.permissions.canCapture(), environment.permissions))
        return;
    if (drawsKeystrokes && !orRequestPermission(environment.permissions.canControl(), environment.permissions))
        return;

    auto delegate = environment.delegate;
    delegate->setMode(m_mode);
    auto session = vistrel::ScreenRecordingSession::make(delegate, nullptr, nullptr, limit(capture.duration->get()));
    follow(session, capture.duration, [](vistrel::ScreenRecordingSession& held, double value) { held.setRecordingDuration(limit(value)); });
    session->setRecordingCountdown(capture.countdown->get());
    follow(session, capture.countdown, [](vistrel::ScreenRecordingSession& held, double value) {
        if (held.isSelecting())
            held.setRecordingCountdown(value);
    });
    sessions->add(session);
    session->select();
}

void ToggleScreenRecordingSessionCommand::execute()
{
    auto sessions = m_environment->sessions;
    if (auto selecting = sessions->selectingSession()) {
        if (auto selector = selecting->selector())
            selector->setMode(m_mode);
        return;
    }
    if (auto recording = sessions->recordingSession()) {
        recording->stop();
        return;
    }
    StartScreenRecordingSessionCommand(m_mode, m_environment).execute();
}

void StopRecordingSessionCommand::execute()
{
    auto sessions = m_environment->sessions;
    if (auto selecting = sessions->selectingSession()) {
        selecting->cancel();
        return;
    }
    if (auto recording = sessions->recordingSession())
        recording->stop();
}

}
