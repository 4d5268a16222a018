#pragma once

#include "Integration/Operation/Browse/BrowseOperation.hpp"

namespace integration {

// Lists Dropbox folders (first page only): a folder's address is its parent's
// address, "/" and its name; the operation's own folder is addressed by its id.
class DropboxBrowseOperation final : public BrowseOperation, public DropboxIntegrationErrorDescriptionProtocol {
public:
    static std::shared_ptr<DropboxBrowseOperation> make(Folder::Handle folder, int depth, Credential credential);

protected:
    void list(const std::optional<std::string>& uri, int depth, const Credential& credential, Completion completion) override;
    using BrowseOperation::list;

private:
    DropboxBrowseOperation(Folder::Handle folder, int depth, Credential credential);
};

}
