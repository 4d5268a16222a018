#include "Integration/Operation/Factory/OperationFactory.hpp"

#include "Integration/Operation/Browse/DropboxBrowseOperation.hpp"
#include "Integration/Operation/Browse/GoogleDriveBrowseOperation.hpp"
#include "Integration/Operation/Share/DropboxShareOperation.hpp"
#include "Integration/Operation/Share/GoogleDriveShareOperation.hpp"
#include "Integration/Operation/Share/ImgurShareOperation.hpp"

#include <system_error>

namespace integration {

std::string OAuthOperationFactory::Error::description() const
{
    switch (m_kind) {
    case Kind::unsupportedService: return "The service " + (m_service ? m_service->name() : std::string()) + " has no such operation.";
    case Kind::missingService: return "No service was given.";
    }
    return {};
}

std::string ShareOperationFactory::Error::description() const
{
    switch (m_kind) {
    case Kind::missingURL: return "No file was given.";
    case Kind::missingFile: return "The file does not exist.";
    }
    return {};
}

std::shared_ptr<BrowseOperation> BrowseOperationFactory::construct() const
{
    if (!service)
        throw Error::missingService();
    auto target = folder ? folder : Folder::make();
    switch (service->value()) {
    case Service::Case::dropbox: return DropboxBrowseOperation::make(target, depth, credential);
    case Service::Case::googleDrive: return GoogleDriveBrowseOperation::make(target, depth, credential);
    case Service::Case::imgur: break;
    }
    throw Error::unsupportedService(*service);
}

std::shared_ptr<ShareOperation> ShareOperationFactory::construct() const
{
    if (!m_url)
        throw Error(Error::Kind::missingURL);
    std::error_code error;
    if (!std::filesystem::exists(*m_url, error))
        throw Error(Error::Kind::missingFile);
    if (!service)
        throw OAuthOperationFactory::Error::missingService();
    auto target = m_folder ? m_folder : Folder::make();
    switch (service->value()) {
    case Service::Case::dropbox: return DropboxShareOperation::make(*m_url, target, credential);
    case Service::Case::googleDrive: return GoogleDriveShareOperation::make(*m_url, target, credential);
    case Service::Case::imgur: return ImgurShareOperation::make(*m_url, target, credential);
    }
    throw OAuthOperationFactory::Error::missingService();
}

}
