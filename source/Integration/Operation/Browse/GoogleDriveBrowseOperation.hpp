#pragma once

#include "Integration/Operation/Browse/BrowseOperation.hpp"

namespace integration {

// Lists Google Drive folders (first page only); a folder's address is its id, the
// root's is "root".
class GoogleDriveBrowseOperation final : public BrowseOperation, public GoogleDriveIntegrationErrorDescriptionProtocol {
public:
    static std::shared_ptr<GoogleDriveBrowseOperation> make(Folder::Handle folder, int depth, Credential credential);

    // The query that lists the folders inside `parent`. The id sits between single
    // quotes with "\" and "'" escaped: ids come from the network.
    static std::string query(const std::optional<std::string>& parent);

protected:
    void list(const std::optional<std::string>& uri, int depth, const Credential& credential, Completion completion) override;
    using BrowseOperation::list;

private:
    GoogleDriveBrowseOperation(Folder::Handle folder, int depth, Credential credential);
};

}
