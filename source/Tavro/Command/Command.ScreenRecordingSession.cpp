#include "Tavro/Command/Command.ScreenRecordingSession.hpp"

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Application.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.Delegate.hpp"
#include "Tavro/UI/View/View.Permission.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/Recording.Session.hpp"
#include "Vistrel/Selector/Selector.hpp"
#include "Vistrel/Utility/Utility.Accessibility.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"

#include <cmath>
#include <limits>

namespace tavro {

namespace {

std::shared_ptr<vistrel::ScreenRecordingSessionManager>& managerOverride()
{
    static std::shared_ptr<vistrel::ScreenRecordingSessionManager> manager;
    return manager;
}

std::function<bool(bool)>& outputCheckOverride()
{
    static std::function<bool(bool)> check;
    return check;
}

std::shared_ptr<vistrel::ScreenRecordingSessionManager> manager()
{
    return recordingSessionManager();
}

bool canOutput(bool request)
{
    if (auto& check = outputCheckOverride())
        return check(request);
    return Preferences::general().canOutput(request);
}

// The permission window in front, as the key window, when the answer is no.
bool orRequestPermission(bool granted)
{
    if (granted)
        return true;
    platform::ui::Application::shared().activate(true);
    auto controller = construct<SystemPermissionWindowController>();
    if (controller->isWindowLoaded())
        controller->window()->makeKeyAndOrderFront(nullptr);
    return false;
}

bool canCapture(bool request)
{
    const bool granted = vistrel::ScreenUtility::canCapture();
    return request ? orRequestPermission(granted) : granted;
}

bool canControl(bool request)
{
    const bool granted = vistrel::AccessibilityUtility::canControl();
    return request ? orRequestPermission(granted) : granted;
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

std::shared_ptr<Delegate> sessionDelegate()
{
    static const auto delegate = std::make_shared<Delegate>(std::nullopt);
    return delegate;
}

std::shared_ptr<vistrel::ScreenRecordingSessionManager> recordingSessionManager()
{
    if (auto& replaced = managerOverride())
        return replaced;
    return vistrel::ScreenRecordingSessionManager::defaultInstance();
}

void setRecordingSessionManagerForTesting(std::shared_ptr<vistrel::ScreenRecordingSessionManager> replacement)
{
    managerOverride() = std::move(replacement);
}

void setOutputCheckForTesting(std::function<bool(bool)> check)
{
    outputCheckOverride() = std::move(check);
}

void StartScreenRecordingSessionCommand::execute()
{
    auto sessions = manager();
    if (sessions->hasSelectingSession() || sessions->hasRecordingSession())
        return;
    // A session counting down holds the shared selector locked: a second one would
    // be left selecting behind a hidden selector once the first ended.
    if (sessions->countingSession())
        return;
    const auto& capture = Preferences::capture();
    const bool drawsKeystrokes = capture.keyboardInteractions->get();
    if (!canOutput(true))
        return;
    if (!canCapture(true))
        return;
    if (drawsKeystrokes && !canControl(true))
        return;

    auto delegate = sessionDelegate();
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
    auto sessions = manager();
    if (auto selecting = sessions->selectingSession()) {
        if (auto selector = selecting->selector())
            selector->setMode(m_mode);
        return;
    }
    if (auto recording = sessions->recordingSession()) {
        recording->stop();
        return;
    }
    StartScreenRecordingSessionCommand(m_mode).execute();
}

void StopRecordingSessionCommand::execute()
{
    auto sessions = manager();
    if (auto selecting = sessions->selectingSession()) {
        selecting->cancel();
        return;
    }
    if (auto recording = sessions->recordingSession())
        recording->stop();
}

}
