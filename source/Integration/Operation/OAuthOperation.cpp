#include "Integration/Operation/OAuthOperation.hpp"

#include "Integration/Integration/OAuthIntegration.hpp"

#include "Bindle/Observe.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/Reactive/Disposable.hpp"

namespace integration {

OAuthOperation::OAuthOperation(Credential credential, Service service)
    : m_reoauth(ReoauthSignal::pipe())
    , m_credential(std::move(credential))
    , m_service(service)
{
}

OAuthOperation::~OAuthOperation() = default;

void OAuthOperation::start(const Credential&)
{
    finish();
}

void OAuthOperation::start(const OAuth::Error&)
{
    finish();
}

void OAuthOperation::main()
{
    if (isCancelled())
        return;
    auto credential = m_credential;
    auto service = m_service;
    auto oauth = OAuth::make(service.integration().configure());
    if (!credential.needsRenewal(Clock::now())) {
        start(credential);
        return;
    }
    auto self = std::static_pointer_cast<OAuthOperation>(shared_from_this());
    auto observation = platform::reactive::SerialDisposable::make();
    auto reoauth = m_reoauth.input;
    auto disposable = bindle::observe(oauth->refreshed(), std::nullopt, self,
        bindle::OwnerHandlers<OAuthOperation, Credential, OAuth::Error> {
            .value =
                [oauth, service, observation, reoauth](OAuthOperation& operation, const Credential& renewed) {
                    service.integration().detail(renewed, [oauth, reoauth, renewed](const OAuthIntegration::DetailResult& result) {
                        if (const auto* account = result.value()) {
                            reoauth.send({ renewed, *account });
                        } else {
                            auto description = result.error()->description();
                            internal::Logger::defaultInstance()->logError([description] { return "Failed to refresh token integration with error: " + description; });
                        }
                    });
                    operation.start(renewed);
                    observation->dispose();
                },
            .failed =
                [observation](OAuthOperation& operation, const OAuth::Error& error) {
                    operation.start(error);
                    observation->dispose();
                },
        });
    observation->setInner(disposable);
    bool abandoned;
    {
        std::lock_guard guard(m_renewalMutex);
        m_renewal = oauth;
        abandoned = m_renewalAbandoned;
    }
    oauth->refresh(*credential.refreshToken);
    // A cancel that came before the renewal was stored could not reach it.
    if (abandoned)
        oauth->abandonRefresh();
}

void OAuthOperation::willCancel()
{
    std::shared_ptr<OAuth> renewal;
    {
        std::lock_guard guard(m_renewalMutex);
        m_renewalAbandoned = true;
        renewal = m_renewal;
    }
    if (renewal)
        renewal->abandonRefresh();
}

}
