#pragma once

#include "Platform/System/Updater.hpp"

#include <QString>

#include <functional>
#include <memory>

namespace platform::ui {
class Alert;
}

namespace tavro {

// The updater's answers as alerts, run modally: an offer with "Open Download Page"
// (the release's https page in the browser) and "Later"; "up to date"; a failure's
// text as plain text; and the notice of a build without an update feed.
class UpdateAlerts final : public platform::system::UpdaterUserInterface {
public:
    static std::shared_ptr<UpdateAlerts> make() { return std::make_shared<UpdateAlerts>(); }

    void showUpdateAvailable(const std::string& applicationName, const platform::system::UpdateOffer& offer) override;
    void showUpToDate(const std::string& applicationName) override;
    void showCheckFailed(const std::string& description) override;
    void showUnavailable() override;

    // The text of the alert offering a release.
    static QString availableText(const std::string& applicationName, const platform::system::UpdateOffer& offer);

private:
    void show(const QString& message, const QString& information);
};

}
