#include "Integration/Integration/Service.hpp"

#include "Integration/Integration/Deployment.hpp"
#include "Integration/Integration/OAuthIntegration.hpp"

#include <QRegularExpression>

namespace integration {

std::optional<Service> Service::make(std::string_view id)
{
    for (auto service : allCases())
        if (service.id() == id)
            return service;
    return std::nullopt;
}

std::vector<Service> Service::allCases()
{
    return { dropbox, googleDrive, imgur };
}

std::string Service::id() const
{
    switch (m_case) {
    case Case::dropbox: return "Dropbox";
    case Case::googleDrive: return "GoogleDrive";
    case Case::imgur: return "Imgur";
    }
    return {};
}

std::string Service::name() const
{
    return integration().name();
}

bool Service::isBrowsable() const
{
    return integration().isBrowsable();
}

const OAuthIntegration& Service::integration() const
{
    switch (m_case) {
    case Case::dropbox: return DropboxIntegration::shared();
    case Case::googleDrive: return GoogleDriveIntegration::shared();
    case Case::imgur: return ImgurIntegration::shared();
    }
    return DropboxIntegration::shared();
}

bool Service::isConfigured() const
{
    auto deployment = Deployment::current();
    switch (m_case) {
    case Case::dropbox: return !deployment.dropbox.access.key.empty();
    case Case::googleDrive: return !deployment.googleDrive.access.key.empty();
    case Case::imgur: return !deployment.imgur.access.key.empty();
    }
    return false;
}

std::string dashcased(const std::string& text)
{
    static const QRegularExpression capital(QStringLiteral("(?<!^|\\s)(\\p{Lu})"));
    return QString::fromStdString(text).replace(capital, QStringLiteral("-\\1")).toLower().toStdString();
}

}
