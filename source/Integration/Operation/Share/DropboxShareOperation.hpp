#pragma once

#include "Integration/Operation/Share/ShareOperation.hpp"

#include <cstdint>

namespace integration {

// Uploads into a Dropbox folder and ends with a shared link: the upload (in one
// request, or through an upload session for files above the session threshold,
// since single uploads are refused above 150 MB), then the link's creation, then,
// when the file has links already, their listing.
class DropboxShareOperation final : public ShareOperation, public DropboxIntegrationErrorDescriptionProtocol {
public:
    static constexpr std::int64_t defaultSessionThreshold = 128LL * 1024 * 1024;
    // Each chunk is one request answered on the main queue before the next one goes:
    // 8 MiB chunks left a 512 MiB upload 1.6 times slower than one streamed request,
    // 64 MiB ones 1.3 times. A multiple of 4 MiB, as the service asks; streamed from
    // the file, so it costs no memory.
    static constexpr std::int64_t defaultChunkSize = 64LL * 1024 * 1024;

    static std::shared_ptr<DropboxShareOperation> make(std::filesystem::path url, Folder::Handle folder, Credential credential);

    // Files larger than `threshold` go up in chunks of `chunkSize`. Before queueing.
    void setUploadSession(std::int64_t threshold, std::int64_t chunkSize);

protected:
    void upload(const Credential& credential) override;

private:
    DropboxShareOperation(std::filesystem::path url, Folder::Handle folder, Credential credential);

    std::string destination() const;
    platform::network::Headers headers(const std::string& token, std::optional<platform::network::JSON> argument = std::nullopt) const;
    void afterUpload(const platform::network::JSON& reply, const platform::network::StringResponse& response, const std::string& token);
    void append(const std::string& token, const std::string& session, std::int64_t offset, std::int64_t size);
    void finishSession(const std::string& token, const std::string& session, std::int64_t size);
    void share(const std::string& id, const std::string& token);
    void query(const std::string& id, const std::string& token);

    std::int64_t m_threshold = defaultSessionThreshold;
    std::int64_t m_chunkSize = defaultChunkSize;
};

}
