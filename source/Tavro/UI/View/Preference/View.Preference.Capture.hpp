#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Platform/Reactive/Disposable.hpp"

#include "Platform/UI/Outlet.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Command/Command.RecordingEnvironment.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Pane.hpp"

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;

namespace platform::foundation {
class Timer;
}

namespace platform::ui {
class Button;
class Storyboard;
}

namespace tavro {

class BooleanSetting;
class NumericSetting;
class SettingLabel;

// The defaults of every recording, as the preference store's own value objects (never
// copies), and the two permissions a recording needs, read from `permissions` (the
// system's unless given) each time they are asked. Main thread only.
class CapturePreferenceViewModel : public PreferenceViewModel {
public:
    static std::shared_ptr<CapturePreferenceViewModel> make(Permissions permissions = Permissions::system());

    const std::shared_ptr<sturdel::MutableDefaulting<bool>> cursor;
    const std::shared_ptr<sturdel::MutableDefaulting<bool>> mouseInteractions;
    const std::shared_ptr<sturdel::MutableDefaulting<bool>> keyboardInteractions;
    const std::shared_ptr<sturdel::MutableDefaulting<bool>> desktopBackground;
    const std::shared_ptr<sturdel::MutableDefaulting<bool>> windowShadow;
    // Seconds.
    const std::shared_ptr<sturdel::MutableDefaulting<double>> countdown;
    // Seconds; +∞ is no limit.
    const std::shared_ptr<sturdel::MutableDefaulting<double>> duration;

    // Whether the screen can be read: false under Wayland. Always present here, where
    // the answer is the desktop's and not a permission the system may lack.
    std::optional<bool> canCaptureScreen() const;
    // Whether keystrokes can be observed (the X server offers XInput 2).
    bool canControlAccessibility() const;
    // How often screen access was requested.
    std::int64_t captureAccessRequestCount() const;

    // With the permission: opens its settings and answers false; without: asks for it
    // and answers true.
    bool toggleScreenRecording();
    bool toggleAccessibilityControl();

    // Clears cursor, clicks, keystrokes, desktop background, window shadow, countdown
    // and duration, in that order.
    void restore() override;

private:
    explicit CapturePreferenceViewModel(Permissions permissions);

    Permissions m_permissions;
};

// The capture pane: the two permissions with their status images and buttons, read
// again three times a second while the pane shows, and the defaults of every recording
// bound both ways (the countdown and the duration with the bounds of the selector's
// capture settings). Unlike the other panes it leaves the focus where it is as it
// appears. Its help shows the capture text then the tips. Built by the "preference"
// storyboard under its class name. Main thread only.
class CapturePreferenceViewController : public PreferenceViewController<CapturePreferenceViewModel>, public PreferenceStoryboardController {
    Q_OBJECT

public:
    ~CapturePreferenceViewController() override;

    platform::ui::Outlet<platform::ui::Button> authorizeScreenRecordingButton { this, "authorizeScreenRecordingButton" };
    platform::ui::Outlet<QLabel> authorizationScreenRecordingStatus { this, "authorizationScreenRecordingStatus" };
    platform::ui::Outlet<platform::ui::Button> authorizeAccessibilityControlButton { this, "authorizeAccessibilityControlButton" };
    platform::ui::Outlet<QLabel> authorizationAccessibilityControlStatus { this, "authorizationAccessibilityControlStatus" };
    platform::ui::Outlet<NumericSetting> countdownSetting { this, "countdownSetting" };
    platform::ui::Outlet<SettingLabel> captureLabel { this, "captureLabel" };
    platform::ui::Outlet<BooleanSetting> captureCursorSetting { this, "captureCursorSetting" };
    platform::ui::Outlet<BooleanSetting> captureMouseInteractionsSetting { this, "captureMouseInteractionsSetting" };
    platform::ui::Outlet<BooleanSetting> captureKeyboardInteractionsSetting { this, "captureKeyboardInteractionsSetting" };
    platform::ui::Outlet<BooleanSetting> captureDesktopBackgroundSetting { this, "captureDesktopBackgroundSetting" };
    platform::ui::Outlet<BooleanSetting> captureWindowShadowSetting { this, "captureWindowShadowSetting" };
    platform::ui::Outlet<NumericSetting> captureDurationSetting { this, "captureDurationSetting" };

    // Polls the permissions while the pane shows; kept (invalidated) after it disappears
    // until the next appearance replaces it.
    std::shared_ptr<platform::foundation::Timer> updateAuthorizationStatusTimer;

    // Responder actions "toggleScreenRecording:" and "toggleAccessibilityControl:".
    void toggleScreenRecording(QObject* sender);
    void toggleAccessibilityControl(QObject* sender);

    void prepare(const platform::ui::StoryboardSegue& segue, QObject* sender) override;

protected:
    friend class platform::ui::ViewController;
    CapturePreferenceViewController();
    void viewDidLoad() override;
    platform::reactive::DisposablePtr bind(const std::shared_ptr<CapturePreferenceViewModel>& model) override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    // Titles and status images from the model's answers (without a model: the screen as
    // granted, the keyboard as not).
    void updateAuthorizationStatus();
};

// Adds the capture pane's scene, with its help segue, to the "preference" storyboard.
void addCapturePreferenceScene(platform::ui::Storyboard& storyboard);

}
