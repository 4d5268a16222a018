#include "Tavro/Application/Application.UpdateAlerts.hpp"

#include "Platform/UI/Alert.hpp"
#include "Platform/UI/Workspace.hpp"

#include <QUrl>

namespace tavro {

QString UpdateAlerts::availableText(const std::string& applicationName, const platform::system::UpdateOffer& offer)
{
    return QString::fromStdString(applicationName + " " + offer.newVersion + " is available (you have " + offer.currentVersion + ").");
}

void UpdateAlerts::showUpdateAvailable(const std::string& applicationName, const platform::system::UpdateOffer& offer)
{
    auto alert = platform::ui::Alert::make();
    alert->setAlertStyle(platform::ui::Alert::Style::informational);
    alert->setMessageText(availableText(applicationName, offer));
    alert->setInformativeText("The download page has the new version for your system.");
    alert->addButton("Open Download Page");
    alert->addButton("Later");
    if (alert->runModal() == platform::ui::Alert::firstButtonReturn)
        platform::ui::Workspace::shared().open(QUrl(QString::fromStdString(offer.downloadURL)));
}

void UpdateAlerts::showUpToDate(const std::string& applicationName)
{
    show(QString::fromStdString(applicationName + " is up to date."), QString());
}

void UpdateAlerts::showCheckFailed(const std::string& description)
{
    show("The update check failed.", QString::fromStdString(description));
}

void UpdateAlerts::showUnavailable()
{
    show("Update checks are not available in this build.", QString());
}

void UpdateAlerts::show(const QString& message, const QString& information)
{
    auto alert = platform::ui::Alert::make();
    alert->setAlertStyle(platform::ui::Alert::Style::informational);
    alert->setMessageText(message);
    alert->setInformativeText(information);
    alert->runModal();
}

}
