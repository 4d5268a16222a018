#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Command/Command.RecordingEnvironment.hpp"
#include "Tavro/UI/View.hpp"
#include "Tavro/UI/Window.hpp"

#include <QPixmap>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

class QGridLayout;
class QLabel;

namespace platform::foundation {
class Timer;
}

namespace platform::ui {
class Button;
class Storyboard;
}

namespace tavro {

// The window a recording command brings forward when a permission is missing: one
// row per permission with its status image and a button. X11 grants both to every
// client; under Wayland nothing can be recorded, and the text says why. At most one
// lives; it keeps itself alive until its window closes. Main thread.
class SystemPermissionWindowController : public WindowController, public MainStoryboardController, public SingletController {
    Q_OBJECT

public:
    // What its rows read from now on (the system's unless set).
    void setPermissions(Permissions permissions);

protected:
    friend class platform::ui::WindowController;
    SystemPermissionWindowController() = default;
};

// The rows of the permission window. While shown it reads both permissions (the
// system's unless set) three times a second and closes its window once both hold.
// Main thread.
class SystemPermissionViewController : public ViewController, public MainStoryboardController {
    Q_OBJECT

public:
    ~SystemPermissionViewController() override;

    // Set by the scene; every one is required.
    QPointer<platform::ui::Button> authorizeScreenRecordingButton;
    QPointer<QLabel> authorizationScreenRecordingStatus;
    QPointer<platform::ui::Button> authorizeAccessibilityControlButton;
    QPointer<QLabel> authorizationAccessibilityControlStatus;

    void setPermissions(Permissions permissions) { m_permissions = std::move(permissions); }
    bool canCaptureScreen() const;
    bool canControlAccessibility() const;

    // Titles "Enable"/"Disable" + " " + the button's "alternateTitle" property, the
    // status images, and the window closed once both permissions hold.
    void updateAuthorizationStatus();
    void toggleScreenRecording(QObject* sender);
    void toggleAccessibilityControl(QObject* sender);

    // How often the status was brought up to date (tests).
    int updateCount() const { return m_updateCount; }
    bool isPolling() const { return m_timer != nullptr; }
    // Time between two polls; zero when not polling.
    std::chrono::nanoseconds pollInterval() const;

protected:
    friend class platform::ui::ViewController;
    SystemPermissionViewController() = default;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    Permissions m_permissions = Permissions::system();
    std::shared_ptr<platform::foundation::Timer> m_timer;
    int m_updateCount = 0;
    // Both held already as the window was about to appear: it closes once shown.
    bool m_closesOnAppear = false;
};

// The sheet about problems with the screen-recording permission, built afresh for
// each presentation. Main thread.
class RecordingPermissionProblemViewController : public ViewController, public MainStoryboardController {
    Q_OBJECT

public:
    // A sheet over `presenter` at request counts 2, 5, 8 … (a truncating remainder:
    // 0 and 1 present nothing).
    static void presentIfNeeded(platform::ui::ViewController& presenter, std::int64_t requestCount);

protected:
    friend class platform::ui::ViewController;
    RecordingPermissionProblemViewController() = default;
};

// The status images, under the platform's names "NSStatusAvailable" and
// "NSStatusUnavailable": made once, shared.
const QPixmap& statusImageOn();
const QPixmap& statusImageOff();

// One permission's row: its status image, its name and its button, whose "alternateTitle"
// property holds the fixed part of its title. The caller connects the button.
struct PermissionRow {
    QLabel* status;
    platform::ui::Button* button;
};
PermissionRow permissionRow(QGridLayout* rows, int line, const QString& name, const QString& alternateTitle);

// The button titled "Enable"/"Disable" + " " + its "alternateTitle", and the status
// image on or off, as the permission is granted or not.
void showPermission(platform::ui::Button& button, QLabel& status, bool granted);

// Adds the two scenes to the "main" storyboard.
void addPermissionScenes(platform::ui::Storyboard& storyboard);

}
