#include "Integration/Operation/Share/ShareOperation.hpp"

#include <QUrl>

namespace integration {

namespace network = platform::network;
using platform::reactive::NoError;
using platform::reactive::Unit;

ShareOperation::ShareOperation(std::filesystem::path url, Folder::Handle folder, Credential credential, Service service)
    : OAuthOperation(std::move(credential), service)
    , m_statePipe(StateSignal::pipe())
    , m_state(State {}, lock())
    , m_request(nullptr, lock())
    , m_url(std::move(url))
    , m_folder(std::move(folder))
{
}

ShareOperation::~ShareOperation() = default;

ShareOperation::State ShareOperation::state() const
{
    return m_state.get();
}

std::shared_ptr<network::DataRequest> ShareOperation::request() const
{
    return m_request.get();
}

void ShareOperation::setState(State state)
{
    m_state.set(state);
    m_statePipe.input.send(state);
}

std::shared_ptr<bindle::PropertyProxy<ShareOperation, ShareOperation::State>> ShareOperation::stateProperty()
{
    auto self = std::static_pointer_cast<ShareOperation>(shared_from_this());
    return bindle::PropertyProxy<ShareOperation, State>::make(self, bindle::PropertyAccessor<ShareOperation, State>([](const ShareOperation& operation) { return operation.state(); }),
        m_statePipe.output);
}

platform::reactive::Signal<std::string, NoError> ShareOperation::didFinish() const
{
    return m_statePipe.output.filterMap([](const State& state) { return state.isFinished() ? std::optional<std::string>(state.url) : std::nullopt; });
}

platform::reactive::Signal<ShareOperation::Reason, NoError> ShareOperation::didFail() const
{
    return m_statePipe.output.filterMap([](const State& state) { return state.isFailed() ? std::optional<Reason>(state.reason) : std::nullopt; });
}

platform::reactive::Signal<Unit, NoError> ShareOperation::didCancel() const
{
    return m_statePipe.output.filter([](const State& state) { return state.isCancelled(); }).toVoid();
}

platform::reactive::Signal<Unit, NoError> ShareOperation::didTerminate() const
{
    return m_statePipe.output.filter([](const State& state) { return state.isTerminated(); }).toVoid();
}

void ShareOperation::finishWith(const std::string& link)
{
    finish([&] { setState(State { State::Kind::finished, link, nullptr }); });
}

void ShareOperation::finishWithLink(const std::string& link, const network::StringResponse& response)
{
    QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
        finishWith(link);
    else
        failWith(response);
}

void ShareOperation::failWith(Reason reason)
{
    finish([&] { setState(State { State::Kind::failed, {}, std::move(reason) }); });
}

void ShareOperation::failWith(const network::StringResponse& response)
{
    failWith(std::make_shared<Error>(Error::response(describeError(response))));
}

void ShareOperation::willStart()
{
    setState(State { State::Kind::started, {}, nullptr });
}

void ShareOperation::willCancel()
{
    setState(State { State::Kind::cancelled, {}, nullptr });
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

void ShareOperation::start(const OAuth::Error& error)
{
    failWith(std::make_shared<OAuth::Error>(error));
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
    request->responseString(network::mainQueue(), [self, handler = std::move(handler)](const network::StringResponse& response) {
        auto reply = response.error ? network::JSON() : network::json::parse(response.text);
        handler(*self, reply, response);
    });
}

}
