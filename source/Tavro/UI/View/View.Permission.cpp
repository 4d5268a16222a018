#include "Tavro/UI/View/View.Permission.hpp"

#include "Platform/Foundation/Timer.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Sturdel/Fatal.hpp"
#include "Vistrel/Utility/Utility.Accessibility.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace tavro {

namespace {

QPixmap statusDisc(QColor colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(140), 1));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return pixmap;
}

template<class Outlet>
Outlet* required(const QPointer<Outlet>& outlet, const char* name)
{
    if (!outlet)
        sturdel::fatal(std::string("SystemPermissionViewController's outlet ") + name + " is not connected.");
    return outlet.data();
}

}

const QPixmap& statusImageOn()
{
    static const QPixmap image = statusDisc(QColor(52, 199, 89));
    return image;
}

const QPixmap& statusImageOff()
{
    static const QPixmap image = statusDisc(QColor(255, 59, 48));
    return image;
}

PermissionRow permissionRow(QGridLayout* rows, int line, const QString& name, const QString& alternateTitle)
{
    auto* status = new QLabel;
    auto* button = new platform::ui::Button;
    button->setProperty("alternateTitle", alternateTitle);
    rows->addWidget(status, line, 0);
    rows->addWidget(new QLabel(name), line, 1);
    rows->addWidget(button, line, 2);
    return { status, button };
}

void showPermission(platform::ui::Button& button, QLabel& status, bool granted)
{
    const QString alternate = button.property("alternateTitle").toString();
    button.setTitle((granted ? QStringLiteral("Disable") : QStringLiteral("Enable")) + QLatin1Char(' ') + alternate);
    status.setPixmap(granted ? statusImageOn() : statusImageOff());
}

SystemPermissionViewController::~SystemPermissionViewController()
{
    if (m_timer)
        m_timer->invalidate();
}

void SystemPermissionWindowController::setPermissions(Permissions permissions)
{
    auto shown = window();
    if (auto rows = std::dynamic_pointer_cast<SystemPermissionViewController>(shown ? shown->contentViewController() : nullptr))
        rows->setPermissions(std::move(permissions));
}

bool SystemPermissionViewController::canCaptureScreen() const
{
    return m_permissions.canCapture();
}

bool SystemPermissionViewController::canControlAccessibility() const
{
    return m_permissions.canControl();
}

void SystemPermissionViewController::updateAuthorizationStatus()
{
    ++m_updateCount;
    const bool capture = canCaptureScreen();
    const bool control = canControlAccessibility();
    showPermission(*required(authorizeScreenRecordingButton, "authorizeScreenRecordingButton"),
        *required(authorizationScreenRecordingStatus, "authorizationScreenRecordingStatus"), capture);
    showPermission(*required(authorizeAccessibilityControlButton, "authorizeAccessibilityControlButton"),
        *required(authorizationAccessibilityControlStatus, "authorizationAccessibilityControlStatus"), control);
    if (!capture || !control)
        return;
    auto* window = isViewLoaded() ? dynamic_cast<platform::ui::Window*>(view()->window()) : nullptr;
    if (!window)
        return;
    // Closed before it is on screen, the window would still be shown by the appearance
    // under way: it closes as soon as that is done.
    if (!window->isVisible())
        m_closesOnAppear = true;
    if (auto controller = window->windowController())
        controller->close();
}

void SystemPermissionViewController::toggleScreenRecording(QObject*)
{
    if (canCaptureScreen())
        vistrel::ScreenUtility::openSystemPreferences();
    else
        vistrel::ScreenUtility::requestCaptureAccess(false);
    RecordingPermissionProblemViewController::presentIfNeeded(*this, m_permissions.captureAccessRequestCount());
}

void SystemPermissionViewController::toggleAccessibilityControl(QObject*)
{
    if (canControlAccessibility())
        vistrel::AccessibilityUtility::openSystemPreferences();
    else
        vistrel::AccessibilityUtility::requestControlAccess();
}

void SystemPermissionViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    updateAuthorizationStatus();
}

void SystemPermissionViewController::viewDidAppear()
{
    ViewController::viewDidAppear();
    if (std::exchange(m_closesOnAppear, false)) {
        auto* window = dynamic_cast<platform::ui::Window*>(view()->window());
        if (auto controller = window ? window->windowController() : nullptr) {
            controller->close();
            return;
        }
    }
    if (m_timer)
        m_timer->invalidate();
    // The handler holds the controller while the timer runs; the timer ends when the
    // view disappears.
    auto held = std::static_pointer_cast<SystemPermissionViewController>(shared_from_this());
    m_timer = platform::foundation::Timer::schedule(std::chrono::nanoseconds(333'333'333), std::chrono::nanoseconds(333'333'333),
        [held](platform::foundation::Timer&) { held->updateAuthorizationStatus(); });
}

std::chrono::nanoseconds SystemPermissionViewController::pollInterval() const
{
    return m_timer ? m_timer->interval() : std::chrono::nanoseconds(0);
}

void SystemPermissionViewController::viewWillDisappear()
{
    ViewController::viewWillDisappear();
    if (auto timer = std::exchange(m_timer, nullptr))
        timer->invalidate();
}

void RecordingPermissionProblemViewController::presentIfNeeded(platform::ui::ViewController& presenter, std::int64_t count)
{
    if ((count - 2) % 3 != 0)
        return;
    presenter.present(construct<RecordingPermissionProblemViewController>(), platform::ui::PresentationStyle::sheet);
}

void addPermissionScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("SystemPermissionWindowController", [](platform::ui::Storyboard&) {
        using namespace platform::ui::styleMask;
        auto controller = platform::ui::WindowController::make<SystemPermissionWindowController>();
        auto window = platform::ui::Window::make<Window>(QRect(0, 0, 460, 200), titled | closable);
        window->setTitle(QObject::tr("Permissions"));
        auto content = platform::ui::ViewController::make<SystemPermissionViewController>();
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        auto* text = new QLabel(QObject::tr("Tavro 2 records the screen of an X11 session. Under Wayland no program may read "
                                            "the screen or the keyboard this way: log in to an X11 session to record."));
        text->setWordWrap(true);
        layout->addWidget(text);
        auto* rows = new QGridLayout;
        auto row = [&](int index, const QString& name, const QString& alternate, auto action) {
            auto [status, button] = permissionRow(rows, index, name, alternate);
            QObject::connect(button, &QPushButton::clicked, content.get(), [weak = std::weak_ptr(content), action, button] {
                if (auto held = weak.lock())
                    (held.get()->*action)(button);
            });
            return std::pair {button, status};
        };
        auto [screenButton, screenStatus] = row(0, QObject::tr("Screen recording"), QObject::tr("Screen Recording"),
            &SystemPermissionViewController::toggleScreenRecording);
        auto [controlButton, controlStatus] = row(1, QObject::tr("Keystrokes in recordings"), QObject::tr("Accessibility"),
            &SystemPermissionViewController::toggleAccessibilityControl);
        layout->addLayout(rows);
        content->authorizeScreenRecordingButton = screenButton;
        content->authorizationScreenRecordingStatus = screenStatus;
        content->authorizeAccessibilityControlButton = controlButton;
        content->authorizationAccessibilityControlStatus = controlStatus;
        content->setView(view);
        window->setContentViewController(content);
        controller->setWindow(window);
        return controller;
    });
    storyboard.addScene("RecordingPermissionProblemViewController", [](platform::ui::Storyboard&) {
        auto controller = platform::ui::ViewController::make<RecordingPermissionProblemViewController>();
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        auto* text = new QLabel(QObject::tr("Recording still refused? Screen recording needs an X11 session: log out, choose an "
                                            "X11 (Xorg) session at the login screen, and try again."));
        text->setWordWrap(true);
        layout->addWidget(text);
        auto* done = new QPushButton(QObject::tr("OK"));
        layout->addWidget(done, 0, Qt::AlignRight);
        std::weak_ptr<platform::ui::ViewController> weak = controller;
        QObject::connect(done, &QPushButton::clicked, view, [weak] {
            if (auto held = weak.lock()) {
                if (auto parent = held->presentingViewController())
                    parent->dismiss(held);
            }
        });
        controller->setView(view);
        return controller;
    });
}

}
