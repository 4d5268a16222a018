#include "Integration/Operation/Share/ShareOperation.hpp"

#include <QUrl>

namespace integration {

namespace network = platform::network;

ShareOperation::ShareOperation(std::filesystem::path url, Folder::Handle folder, Credential credential, Service service)
    : CloudOperation(std::move(credential), service)
    , m_request(nullptr, lock())
    , m_url(std::move(url))
    , m_folder(std::move(folder))
{
}

ShareOperation::~ShareOperation() = default;

std::shared_ptr<network::DataRequest> ShareOperation::request() const
{
    return m_request.get();
}

void ShareOperation::finishWithLink(const std::string& link, const network::StringResponse& response)
{
    QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
        finishWith(link);
    else
        failWith(response);
}

void ShareOperation::failWith(const network::StringResponse& response)
{
    failWith(std::make_shared<CloudOperationError>(Error::response(describeError(response))));
}

void ShareOperation::willCancel()
{
    CloudOperation::willCancel();
    if (auto inFlight = m_request.get())
        inFlight->cancel();
}

void ShareOperation::start(const Credential& credential)
{
    // A cancel that came during the token renewal sends no upload: the operation
    // ends as a cancelled request would.
    if (isCancelled()) {
        failWith(network::StringResponse { 0, std::nullopt, network::HttpError(network::HttpError::Kind::cancelled, "The request was cancelled.") });
        return;
    }
    upload(credential);
}

void ShareOperation::send(const std::shared_ptr<network::DataRequest>& request,
    std::function<void(ShareOperation& self, const network::JSON& reply, const network::StringResponse& response)> handler)
{
    m_request.set(request);
    // A cancel between the check in `start` and this store would miss the request.
    if (isCancelled())
        request->cancel();
    request->uploadProgress(network::mainQueue(), [](std::int64_t, std::int64_t) { });
    auto self = std::static_pointer_cast<ShareOperation>(shared_from_this());
    request->responseJSON(network::mainQueue(), [self, handler = std::move(handler)](const network::JSONResponse& response) {
        handler(*self, response.json, response);
    });
}

}
