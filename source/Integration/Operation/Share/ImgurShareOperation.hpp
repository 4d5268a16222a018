#pragma once

#include "Integration/Operation/Share/ShareOperation.hpp"

namespace integration {

// Uploads to an Imgur account and ends with the reply's "gifv" link. Imgur has no
// folders: the folder is ignored.
class ImgurShareOperation final : public ShareOperation, public ImgurIntegrationErrorDescriptionProtocol {
public:
    static std::shared_ptr<ImgurShareOperation> make(std::filesystem::path url, Folder::Handle folder, Credential credential);

protected:
    void upload(const Credential& credential) override;

private:
    ImgurShareOperation(std::filesystem::path url, Folder::Handle folder, Credential credential);
};

}
