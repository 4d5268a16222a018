#include "Tavro/UI/View/Preference/View.Preference.Capture.hpp"

#include "Internal/Preference.Clearable.hpp"
#include "Platform/Foundation/Timer.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Sturdel/CompositeDisposable.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Boolean.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Rows.hpp"
#include "Tavro/UI/View/View.Permission.hpp"
#include "Vistrel/Utility/Utility.Accessibility.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <chrono>
#include <limits>
#include <vector>

namespace tavro {

namespace {

constexpr std::chrono::nanoseconds pollInterval { 333'333'333 };

std::shared_ptr<QObject> makeCapturePane()
{
    auto controller = platform::ui::ViewController::make<CapturePreferenceViewController>();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(20, 20, 20, 20);

    auto* permissions = new QGridLayout;
    permissions->setColumnStretch(1, 1);
    auto const screen = permissionRow(permissions, 0, QObject::tr("Screen recording"), QObject::tr("Screen Recording"));
    auto const keyboard = permissionRow(permissions, 1, QObject::tr("Keystrokes in recordings"), QObject::tr("Accessibility"));
    controller->authorizeScreenRecordingButton.connect(screen.button);
    controller->authorizationScreenRecordingStatus.connect(screen.status);
    controller->authorizeAccessibilityControlButton.connect(keyboard.button);
    controller->authorizationAccessibilityControlStatus.connect(keyboard.status);
    std::weak_ptr<CapturePreferenceViewController> weak = controller;
    for (auto [button, action] : { std::pair { screen.button, "toggleScreenRecording:" }, std::pair { keyboard.button, "toggleAccessibilityControl:" } }) {
        QObject::connect(button, &QPushButton::clicked, controller.get(), [weak, button, action] {
            if (auto held = weak.lock())
                held->tryToPerform(QString::fromLatin1(action), button);
        });
    }
    column->addLayout(permissions);
    column->addSpacing(12);

    auto* grid = new QGridLayout;
    column->addLayout(grid);
    int line = 0;
    auto const rows = settingRows::captureRows(grid, line);
    controller->countdownSetting.connect(rows.countdown);
    controller->captureLabel.connect(rows.captureLabel);
    controller->captureCursorSetting.connect(rows.cursor);
    controller->captureMouseInteractionsSetting.connect(rows.mouseInteractions);
    controller->captureKeyboardInteractionsSetting.connect(rows.keyboardInteractions);
    controller->captureDesktopBackgroundSetting.connect(rows.desktopBackground);
    controller->captureWindowShadowSetting.connect(rows.windowShadow);
    controller->captureDurationSetting.connect(rows.duration);

    column->addStretch();
    column->addLayout(settingRows::paneButtons(controller).row);
    controller->setView(view);
    return controller;
}

}

std::shared_ptr<CapturePreferenceViewModel> CapturePreferenceViewModel::make(Permissions permissions)
{
    return std::shared_ptr<CapturePreferenceViewModel>(new CapturePreferenceViewModel(std::move(permissions)));
}

CapturePreferenceViewModel::CapturePreferenceViewModel(Permissions permissions)
    : cursor(Preferences::capture().cursor)
    , mouseInteractions(Preferences::capture().mouseInteractions)
    , keyboardInteractions(Preferences::capture().keyboardInteractions)
    , desktopBackground(Preferences::capture().desktopBackground)
    , windowShadow(Preferences::capture().windowShadow)
    , countdown(Preferences::capture().countdown)
    , duration(Preferences::capture().duration)
    , m_permissions(std::move(permissions))
{
}

std::optional<bool> CapturePreferenceViewModel::canCaptureScreen() const
{
    return m_permissions.canCapture();
}

bool CapturePreferenceViewModel::canControlAccessibility() const
{
    return m_permissions.canControl();
}

std::int64_t CapturePreferenceViewModel::captureAccessRequestCount() const
{
    return m_permissions.captureAccessRequestCount();
}

bool CapturePreferenceViewModel::toggleScreenRecording()
{
    if (m_permissions.canCapture()) {
        vistrel::ScreenUtility::openSystemPreferences();
        return false;
    }
    vistrel::ScreenUtility::requestCaptureAccess(false);
    return true;
}

bool CapturePreferenceViewModel::toggleAccessibilityControl()
{
    if (m_permissions.canControl()) {
        vistrel::AccessibilityUtility::openSystemPreferences();
        return false;
    }
    vistrel::AccessibilityUtility::requestControlAccess();
    return true;
}

void CapturePreferenceViewModel::restore()
{
    using internal::Clearable;
    const std::vector<std::shared_ptr<Clearable>> clearables {
        Clearable::of(cursor),
        Clearable::of(mouseInteractions),
        Clearable::of(keyboardInteractions),
        Clearable::of(desktopBackground),
        Clearable::of(windowShadow),
        Clearable::of(countdown),
        Clearable::of(duration),
    };
    for (const auto& clearable : clearables)
        clearable->clear()();
}

CapturePreferenceViewController::CapturePreferenceViewController()
{
    addAction(QStringLiteral("toggleScreenRecording:"), [this](QObject* sender) { toggleScreenRecording(sender); });
    addAction(QStringLiteral("toggleAccessibilityControl:"), [this](QObject* sender) { toggleAccessibilityControl(sender); });
}

CapturePreferenceViewController::~CapturePreferenceViewController()
{
    if (updateAuthorizationStatusTimer)
        updateAuthorizationStatusTimer->invalidate();
}

void CapturePreferenceViewController::viewDidLoad()
{
    PreferenceViewController::viewDidLoad();
    if (isWrapped(*this))
        return;
    setModel(CapturePreferenceViewModel::make());
}

platform::reactive::DisposablePtr CapturePreferenceViewController::bind(const std::shared_ptr<CapturePreferenceViewModel>& model)
{
    captureLabel->bind(std::vector { model->cursor, model->mouseInteractions, model->keyboardInteractions, model->desktopBackground, model->windowShadow });
    auto bindings = sturdel::CompositeDisposable::make({
        countdownSetting->bind(model->countdown, 0.0, 10.0),
        captureCursorSetting->bind(model->cursor),
        captureMouseInteractionsSetting->bind(model->mouseInteractions),
        captureKeyboardInteractionsSetting->bind(model->keyboardInteractions),
        captureDesktopBackgroundSetting->bind(model->desktopBackground),
        captureWindowShadowSetting->bind(model->windowShadow),
        captureDurationSetting->bind(model->duration, 1.0, std::numeric_limits<double>::infinity()),
    });
    return platform::reactive::ActionDisposable::make([bindings] { bindings->dispose(); });
}

void CapturePreferenceViewController::updateAuthorizationStatus()
{
    auto const current = model();
    std::optional<bool> const screen = current ? current->canCaptureScreen() : std::nullopt;
    bool const accessibility = current && current->canControlAccessibility();
    authorizeScreenRecordingButton->setEnabled(screen.has_value());
    showPermission(authorizeScreenRecordingButton.need(), authorizationScreenRecordingStatus.need(), screen.value_or(true));
    showPermission(authorizeAccessibilityControlButton.need(), authorizationAccessibilityControlStatus.need(), accessibility);
    // A granted permission has no settings to open on this desktop: its button would do
    // nothing, so the row shows the status alone.
    authorizeScreenRecordingButton->setVisible(!screen.value_or(true));
    authorizeAccessibilityControlButton->setVisible(!accessibility);
}

void CapturePreferenceViewController::viewWillAppear()
{
    PreferenceViewController::viewWillAppear();
    updateAuthorizationStatus();
}

void CapturePreferenceViewController::viewDidAppear()
{
    // In place of the pane base's step: a field focused here keeps its focus.
    ModelViewController<CapturePreferenceViewModel>::viewDidAppear();
    if (updateAuthorizationStatusTimer)
        updateAuthorizationStatusTimer->invalidate();
    std::weak_ptr<CapturePreferenceViewController> weak = std::static_pointer_cast<CapturePreferenceViewController>(shared_from_this());
    updateAuthorizationStatusTimer = platform::foundation::Timer::schedule(pollInterval, pollInterval, [weak](platform::foundation::Timer&) {
        if (auto held = weak.lock())
            held->updateAuthorizationStatus();
    });
}

void CapturePreferenceViewController::viewWillDisappear()
{
    PreferenceViewController::viewWillDisappear();
    if (updateAuthorizationStatusTimer)
        updateAuthorizationStatusTimer->invalidate();
}

void CapturePreferenceViewController::toggleScreenRecording(QObject*)
{
    auto current = model();
    if (current && current->toggleScreenRecording())
        RecordingPermissionProblemViewController::presentIfNeeded(*this, current->captureAccessRequestCount());
}

void CapturePreferenceViewController::toggleAccessibilityControl(QObject*)
{
    if (auto current = model())
        current->toggleAccessibilityControl();
}

void CapturePreferenceViewController::prepare(const platform::ui::StoryboardSegue& segue, QObject* sender)
{
    PreferenceViewController::prepare(segue, sender);
    preparePaneHelp(segue, { Markdown::Case::preferenceCapture, Markdown::Case::preferenceTips });
}

void addCapturePreferenceScene(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("CapturePreferenceViewController", [](platform::ui::Storyboard&) { return makeCapturePane(); }, { paneHelpSegue() });
}

}
