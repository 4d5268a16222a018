#include "Tavro/Sharing/Sharing.Center.Item.hpp"

#include "Tavro/Extension/Extension.FileURL.hpp"

#include "Integration/Operation/Factory/OperationFactory.hpp"
#include "Integration/Operation/Share/ShareOperation.hpp"
#include "Internal/Log/Logger.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Integration.hpp"
#include "Persist/Model/Media.hpp"
#include "Persist/Model/ModelError.hpp"
#include "Persist/Model/Sharing.hpp"
#include "Petrin/Standard/String.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/Pasteboard.hpp"
#include "Platform/UI/UserNotification.hpp"

#include <QUrl>

#include <chrono>
#include <utility>

namespace tavro {

namespace {

using platform::reactive::NoError;
using platform::reactive::Signal;

// An error caught as an exception, kept with its texts for the state and the alert.
class CaughtError final : public sturdel::Error {
public:
    static std::shared_ptr<const sturdel::Error> from(const std::exception_ptr& error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const persist::ModelError& caught) {
            return std::make_shared<persist::ModelError>(caught);
        } catch (const sturdel::Error& caught) {
            return std::make_shared<CaughtError>(caught.description(), caught.domain(), caught.code());
        } catch (const std::exception& caught) {
            return std::make_shared<CaughtError>(caught.what(), "std::exception", 0);
        } catch (...) {
            return std::make_shared<CaughtError>("Unknown error", "unknown", 0);
        }
    }

    CaughtError(std::string description, std::string domain, std::int64_t code)
        : m_description(std::move(description)), m_domain(std::move(domain)), m_code(code)
    {
    }
    std::string description() const override { return m_description; }
    std::string domain() const override { return m_domain; }
    std::int64_t code() const override { return m_code; }

private:
    std::string m_description;
    std::string m_domain;
    std::int64_t m_code;
};

void logInfo(std::string line)
{
    internal::Logger::defaultInstance()->logInfo(std::move(line));
}


}

std::string SharingCenter::Item::Error::description() const
{
    return m_reason ? m_reason->description() : "The share operation could not be built.";
}

std::shared_ptr<platform::foundation::OperationQueue> SharingCenter::Item::queue()
{
    static const auto shared = platform::foundation::OperationQueue::make();
    return shared;
}

SharingCenter::Item::Item(SharedMedia media, std::shared_ptr<persist::Integration> integration)
    : m_lock(sturdel::Lock::make())
    , m_state(State::unknown(), m_lock)
    , m_statePipe(StateSignal::pipe())
    , m_media(std::move(media))
    , m_integration(std::move(integration))
{
}

SharingCenter::Item::~Item()
{
    for (auto& subscription : m_subscriptions) {
        if (subscription)
            subscription->dispose();
    }
    // The last hold may be the termination watch's, on its queue; the stored
    // objects and the entity's monitor belong to the main thread.
    if (!platform::foundation::MainQueue::isMainThread()) {
        platform::foundation::MainQueue::async([observer = std::move(m_observer), media = std::move(m_media), integration = std::move(m_integration),
                                                   state = m_state.swap(State::unknown())] { });
    }
}

std::shared_ptr<SharingCenter::Item> SharingCenter::Item::make(const SharedMedia& media, const std::shared_ptr<persist::Integration>& integration)
{
    auto item = std::shared_ptr<Item>(new Item(media, integration));
    item->start();
    return item;
}

void SharingCenter::Item::start()
{
    if (m_media.model)
        m_url = localPath(m_media.model->exportURL());

    try {
        if (!m_integration)
            throw persist::ModelError(persist::ModelError::Kind::cannotFetch);
        integration::ShareOperationFactory factory(m_url, m_integration->folder(), m_integration->credential(), m_integration->service());
        m_operation = factory.construct();
    } catch (const integration::ShareOperationFactory::Error& error) {
        setState(State::errored(std::make_shared<Error>(Error::cannotInitialize(std::make_shared<integration::ShareOperationFactory::Error>(error)))));
        return;
    } catch (const integration::OAuthOperationFactory::Error& error) {
        setState(State::errored(std::make_shared<Error>(Error::cannotInitialize(std::make_shared<integration::OAuthOperationFactory::Error>(error)))));
        return;
    } catch (...) {
        setState(State::errored(std::make_shared<Error>(Error::cannotInitialize(CaughtError::from(std::current_exception())))));
        return;
    }

    if (m_media.model)
        m_observer = persist::ReactiveObjectObserver<persist::Media>::make(m_media.model);
    setState(State::sharingState());

    const auto name = fileName();
    const auto service = serviceName();
    std::weak_ptr<Item> weak = weak_from_this();
    m_subscriptions.push_back(m_operation->didFinish().observeValues([weak, name, service](const std::string& link) {
        if (auto self = weak.lock()) {
            self->succeed(link);
            logInfo("Successfully shared \"" + name + "\" with " + service + " integration.");
        }
    }));
    m_subscriptions.push_back(m_operation->didFail().observeValues([weak, name, service](const Reason& reason) {
        if (auto self = weak.lock()) {
            self->fail(reason);
            logInfo("Failed sharing \"" + name + "\" with " + service + " integration and error: " + (reason ? reason->description() : std::string()));
        }
    }));
    m_subscriptions.push_back(m_operation->didCancel().observeValues([weak, name, service](const Unit&) {
        if (auto self = weak.lock()) {
            self->setState(State::cancelled());
            logInfo("Cancelled sharing \"" + name + "\" with " + service + " integration.");
        }
    }));
    m_subscriptions.push_back(m_operation->reoauth().observeValues([weak](const integration::OAuthOperation::Reoauth& renewal) {
        if (auto self = weak.lock())
            self->storeCredential(renewal);
    }));

    logInfo("Sharing \"" + name + "\" with " + service + " integration.");
    queue()->addOperation(m_operation);

    if (m_observer) {
        m_subscriptions.push_back(m_observer->didDelete().observeValues([weak](const Unit&) {
            if (auto self = weak.lock())
                self->cancel();
        }));
    }
}

void SharingCenter::Item::setState(State state)
{
    // The replaced state dies outside the lock: it may hold the last reference to a
    // stored object.
    State replaced;
    bool accepted = m_state.update([&](State& current) {
        if (current.isTerminated())
            return false;
        replaced = std::exchange(current, state);
        return true;
    });
    if (!accepted)
        return;
    m_statePipe.input.send(state);
    if (state.isTerminated())
        m_statePipe.input.sendCompleted();
}

void SharingCenter::Item::cancel()
{
    if (m_operation)
        m_operation->cancel();
}

void SharingCenter::Item::succeed(const std::string& link)
{
    auto stack = platform::store::DataStack::defaultStack();
    if (!stack) {
        fail(std::make_shared<persist::ModelError>(persist::ModelError::Kind::cannotCreate));
        return;
    }
    auto media = m_media.model;
    auto account = m_integration;
    auto service = m_operation->service();
    std::weak_ptr<Item> weak = weak_from_this();
    persist::DataStack::create<persist::Sharing>(
        *stack,
        [media, account, service, link](platform::store::Transaction& transaction) {
            auto storedMedia = media ? transaction.edit(media) : nullptr;
            if (!storedMedia)
                throw persist::ModelError(persist::ModelError::Kind::cannotFetch);
            auto storedIntegration = transaction.edit(account);
            if (!storedIntegration)
                throw persist::ModelError(persist::ModelError::Kind::cannotFetch);
            auto sharing = transaction.create<persist::Sharing>();
            sharing->setMedia(storedMedia);
            sharing->setIntegration(storedIntegration);
            sharing->setDate(std::chrono::system_clock::now());
            sharing->setService(service);
            sharing->setURL(link);
            return sharing;
        },
        [weak](std::shared_ptr<persist::Sharing> sharing) {
            if (auto self = weak.lock())
                self->succeed(sharing);
        },
        [weak](std::exception_ptr error) {
            if (auto self = weak.lock())
                self->fail(CaughtError::from(error));
        });
}

void SharingCenter::Item::succeed(const std::shared_ptr<persist::Sharing>& sharing)
{
    if (state().isTerminated())
        return;
    setState(State::ready(sharing));
    notifySuccess(sharing);
}

void SharingCenter::Item::fail(Reason reason)
{
    // A cancelled request may still report its failure after the cancellation.
    if (state().isTerminated())
        return;
    setState(State::errored(reason));
    notifyFailure(reason);
}

void SharingCenter::Item::notifySuccess(const std::shared_ptr<persist::Sharing>& sharing)
{
    auto link = QString::fromStdString(sharing ? sharing->url().value_or("") : "");
    auto absolute = QUrl(link).toString(QUrl::FullyEncoded);
    auto& pasteboard = platform::ui::Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setString(absolute);

    auto notification = std::make_shared<platform::ui::UserNotification>();
    notification->title = QStringLiteral("Tavro");
    notification->informativeText = QStringLiteral("Link to your shared GIF has been copied to clipboard.");
    notification->soundName = QString::fromLatin1(platform::ui::UserNotification::defaultSoundName);
    notification->userInfo[QStringLiteral("url")] = absolute;
    platform::ui::UserNotificationCenter::defaultCenter().deliver(notification);
}

std::string SharingCenter::Item::failureMessage(const std::string& fileName)
{
    return "Failed to share " + fileName;
}

std::string SharingCenter::Item::failureInformation(const std::optional<std::string>& serviceName, const std::string& account, const std::string& description)
{
    std::string text;
    text += "Something went wrong while sharing your gif to " + serviceName.value_or("unknown service") + " / " + account + " account with the following message: ";
    text += petrin::lowercasedFirst(description) + "\n\n";
    text += "That's all we know. If this keeps happening try re-authorising associated integration of file a bug report.";
    return text;
}

void SharingCenter::Item::notifyFailure(const Reason& reason)
{
    auto description = reason ? reason->description() : std::string();
    auto integration = m_integration;
    auto name = fileName();
    platform::foundation::MainQueue::async([integration, name, description] {
        std::optional<std::string> service;
        std::string account;
        if (integration) {
            if (auto known = integration->service())
                service = known->name();
            account = integration->account();
        }
        auto alert = platform::ui::Alert::make();
        alert->setAlertStyle(platform::ui::Alert::Style::warning);
        alert->setMessageText(QString::fromStdString(failureMessage(name)));
        alert->setInformativeText(QString::fromStdString(failureInformation(service, account, description)));
        alert->runModal();
    });
}

void SharingCenter::Item::storeCredential(const std::pair<integration::Credential, std::string>& renewal)
{
    auto stack = platform::store::DataStack::defaultStack();
    const auto service = serviceName();
    if (!stack) {
        logInfo("Failed to update " + service + " integration OAuth credentials with error: " + persist::ModelError(persist::ModelError::Kind::cannotEdit).description());
        return;
    }
    auto account = m_integration;
    stack->performAsynchronous(
        [account, renewal](platform::store::Transaction& transaction) {
            auto stored = account ? transaction.edit(account) : nullptr;
            if (!stored)
                throw persist::ModelError(persist::ModelError::Kind::cannotEdit);
            stored->setAccount(renewal.second);
            stored->setCredential(renewal.first);
        },
        [service](std::exception_ptr error) {
            if (error)
                logInfo("Failed to update " + service + " integration OAuth credentials with error: " + CaughtError::from(error)->description());
            else
                logInfo("Successfully refreshed " + service + " integration OAuth credentials.");
        });
}

std::string SharingCenter::Item::fileName() const
{
    if (m_operation)
        return m_operation->url().filename().string();
    return m_url ? m_url->filename().string() : std::string();
}

std::string SharingCenter::Item::serviceName() const
{
    return m_operation ? m_operation->service().name() : std::string("unknown service");
}

std::shared_ptr<bindle::PropertyProxy<SharingCenter::Item, SharingCenter::Item::State>> SharingCenter::Item::reactiveState()
{
    static const bindle::PropertyAccessor<Item, State> accessor([](const Item& item) { return item.state(); });
    return bindle::PropertyProxy<Item, State>::make(shared_from_this(), accessor, m_statePipe.output);
}

Signal<std::shared_ptr<persist::Sharing>, NoError> SharingCenter::Item::didFinish() const
{
    return m_statePipe.output.filterMap([](const State& state) { return state.isReady() ? std::optional(state.sharing) : std::nullopt; });
}

Signal<SharingCenter::Item::Reason, NoError> SharingCenter::Item::didFail() const
{
    return m_statePipe.output.filterMap([](const State& state) { return state.isErrored() ? std::optional(state.reason) : std::nullopt; });
}

Signal<SharingCenter::Item::Unit, NoError> SharingCenter::Item::didCancel() const
{
    return m_statePipe.output.filter([](const State& state) { return state.isCancelled(); }).toVoid();
}

Signal<SharingCenter::Item::Unit, NoError> SharingCenter::Item::didTerminate() const
{
    return m_statePipe.output.filter([](const State& state) { return state.isTerminated(); }).toVoid();
}

}
