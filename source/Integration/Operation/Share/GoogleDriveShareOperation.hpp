#pragma once

#include "Integration/Operation/Share/ShareOperation.hpp"

namespace integration {

// Uploads into a Google Drive folder, lets anyone with the link read the file, and
// ends with its web view link.
class GoogleDriveShareOperation final : public ShareOperation, public GoogleDriveIntegrationErrorDescriptionProtocol {
public:
    static std::shared_ptr<GoogleDriveShareOperation> make(std::filesystem::path url, Folder::Handle folder, Credential credential);

protected:
    void upload(const Credential& credential) override;

private:
    GoogleDriveShareOperation(std::filesystem::path url, Folder::Handle folder, Credential credential);

    void share(const std::string& id, const std::string& token);
    void query(const std::string& id, const std::string& token);
};

}
