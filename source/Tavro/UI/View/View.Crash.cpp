#include "Tavro/UI/View/View.Crash.hpp"

#include "Platform/System/Telemetry/TelemetryClient.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Intel/Intel.Intercom.hpp"
#include "Tavro/UI/View/View.About.hpp"
#include "Tavro/UI/View/View.Contact.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavro {

using Confirmation = platform::system::TelemetryClient::UserConfirmation;

void CrashWindowController::windowDidLoad()
{
    auto shown = window();
    shown->setTitlebarAppearsTransparent(true);
    shown->setLevel(platform::ui::WindowLevel::floating);
}

CrashViewController::CrashViewController()
{
    addAction("reportCrash:", [this](QObject* sender) { reportCrash(sender); });
    addAction("contactSupport:", [this](QObject* sender) { contactSupport(sender); });
}

void CrashViewController::reportCrash(QObject*)
{
    sendReportIfNeeded();
    m_answered = true;
    if (auto* window = hostWindow()) {
        if (auto controller = window->windowController())
            controller->close();
    }
}

void CrashViewController::contactSupport(QObject* sender)
{
    Intercom::defaultInstance()->contact(std::nullopt);
    reportCrash(sender);
}

void CrashViewController::windowDidClose()
{
    if (m_answered)
        return;
    m_answered = true;
    if (!Preferences::general().shareCrashAndUsageData->get())
        platform::system::TelemetryClient::shared()->confirm(Confirmation::dontSend);
}

void CrashViewController::sendReportIfNeeded()
{
    // With sharing on, the reports were confirmed as the window opened.
    if (!Preferences::general().shareCrashAndUsageData->get())
        platform::system::TelemetryClient::shared()->confirm(Confirmation::sendOnce);
}

namespace {

std::shared_ptr<QObject> makeCrashWindow()
{
    using namespace platform::ui::styleMask;
    auto content = platform::ui::ViewController::make<CrashViewController>();
    QVBoxLayout* column = nullptr;
    auto* view = noticeView(QStringLiteral("Tavro 2 quit unexpectedly"),
        QStringLiteral("Sending the crash report helps us fix the problem. It holds no recordings, "
                       "only facts about the crash and the app's recent log."),
        column);
    auto* row = new QHBoxLayout;
    auto* contact = new platform::ui::Button(view);
    contact->setTitle(QStringLiteral("Send and Contact Support…"));
    contact->setAction(QStringLiteral("contactSupport:"));
    contact->setTarget(content.get());
    auto* report = new platform::ui::Button(view);
    report->setTitle(QStringLiteral("Send Report"));
    report->setAction(QStringLiteral("reportCrash:"));
    report->setTarget(content.get());
    report->setDefault(true);
    row->addWidget(contact);
    row->addStretch();
    row->addWidget(report);
    column->addLayout(row);
    content->setView(view);

    auto controller = platform::ui::WindowController::make<CrashWindowController>();
    auto window = platform::ui::Window::make<Window>(QRect(0, 0, 420, 150), titled | closable);
    window->setTitle(QStringLiteral("Tavro 2"));
    window->setContentViewController(content);
    std::weak_ptr<CrashViewController> weakContent = std::static_pointer_cast<CrashViewController>(content);
    QObject::connect(window.get(), &platform::ui::Window::closeCalls, content.get(), [weakContent] {
        if (auto strong = weakContent.lock())
            strong->windowDidClose();
    });
    controller->setWindow(std::move(window));
    return controller;
}

}

void addCrashScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("CrashWindowController", [](platform::ui::Storyboard&) { return makeCrashWindow(); });
}

void addAuxiliaryWindowScenes(platform::ui::Storyboard& storyboard)
{
    addAboutScenes(storyboard);
    addContactScenes(storyboard);
    addCrashScenes(storyboard);
}

}
