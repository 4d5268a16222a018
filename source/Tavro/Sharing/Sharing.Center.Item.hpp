#pragma once

#include "Tavro/Sharing/Sharing.Center.hpp"

#include "Bindle/PropertyProxy.hpp"
#include "Integration/Auth/Credential.hpp"
#include "Persist/Observer/ReactiveObjectObserver.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"

#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Lock.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace integration {
class ShareOperation;
}

namespace persist {
class Sharing;
}

namespace tavro {

// One upload of a library item's exported file to one connected account. Made by
// `make`, which builds the service's share operation and queues it at once. The
// public link is stored as a `Sharing`, put on the clipboard and announced in a
// desktop notification; a failure is shown in an alert; a renewed OAuth token is
// written back to the account.
//
// The state is checked and stored under the item's lock and sent after it; it
// changes on the threads the operation and the store report from (the main thread
// for the share operations). The clipboard, notification and alert are main-thread.
class SharingCenter::Item : public std::enable_shared_from_this<SharingCenter::Item> {
public:
    using Reason = std::shared_ptr<const sturdel::Error>;

    struct State {
        enum class Kind { ready, errored, unknown, sharing, cancelled };
        Kind kind = Kind::unknown;
        std::shared_ptr<persist::Sharing> sharing; // of `ready`
        Reason reason;                             // of `errored`

        static State ready(std::shared_ptr<persist::Sharing> sharing) { return { Kind::ready, std::move(sharing), nullptr }; }
        static State errored(Reason reason) { return { Kind::errored, nullptr, std::move(reason) }; }
        static State unknown() { return {}; }
        static State sharingState() { return { Kind::sharing, nullptr, nullptr }; }
        static State cancelled() { return { Kind::cancelled, nullptr, nullptr }; }

        bool isReady() const { return kind == Kind::ready; }
        bool isErrored() const { return kind == Kind::errored; }
        bool isCancelled() const { return kind == Kind::cancelled; }
        bool isTerminated() const { return isReady() || isErrored() || isCancelled(); }
    };

    // The share operation could not be built; holds the builder's error.
    class Error final : public sturdel::Error {
    public:
        enum class Kind { cannotInitialize };
        static Error cannotInitialize(Reason reason) { return Error(std::move(reason)); }
        Kind kind() const { return Kind::cannotInitialize; }
        const Reason& reason() const { return m_reason; }
        std::string description() const override;
        std::string domain() const override { return "SharingCenter.Item.Error"; }
        std::int64_t code() const override { return 0; }

    private:
        explicit Error(Reason reason) : m_reason(std::move(reason)) { }
        Reason m_reason;
    };

    using StateSignal = platform::reactive::Signal<State, platform::reactive::NoError>;
    using Unit = platform::reactive::Unit;

    // Builds and queues the upload; an item that cannot build its operation comes
    // back errored with `cannotInitialize`, having queued, logged and shown nothing.
    static std::shared_ptr<Item> make(const SharedMedia& media, const std::shared_ptr<persist::Integration>& integration);
    template<typename MediaItem>
    static std::shared_ptr<Item> make(const std::shared_ptr<MediaItem>& media, const std::shared_ptr<persist::Integration>& integration)
    {
        return make(SharedMedia::of(media), integration);
    }
    ~Item();

    // The queue every upload runs on: made on first use with the default settings.
    static std::shared_ptr<platform::foundation::OperationQueue> queue();

    State state() const { return m_state.get(); }
    // Cancels the operation; the state follows when the operation reports it.
    void cancel();

    const SharedMedia& media() const { return m_media; }
    const std::shared_ptr<persist::Media>& mediaModel() const { return m_media.model; }
    const std::shared_ptr<persist::Integration>& integration() const { return m_integration; }
    const std::optional<std::filesystem::path>& url() const { return m_url; }
    const std::shared_ptr<integration::ShareOperation>& operation() const { return m_operation; }

    // Reactive: the state and every accepted change (completed after a terminal
    // one), and its cases.
    std::shared_ptr<bindle::PropertyProxy<Item, State>> reactiveState();
    StateSignal stateSignal() const { return m_statePipe.output; }
    platform::reactive::Signal<std::shared_ptr<persist::Sharing>, platform::reactive::NoError> didFinish() const;
    platform::reactive::Signal<Reason, platform::reactive::NoError> didFail() const;
    platform::reactive::Signal<Unit, platform::reactive::NoError> didCancel() const;
    platform::reactive::Signal<Unit, platform::reactive::NoError> didTerminate() const;

    // The texts of the failure alert.
    static std::string failureMessage(const std::string& fileName);
    static std::string failureInformation(const std::optional<std::string>& serviceName, const std::string& account, const std::string& description);

private:
    Item(SharedMedia media, std::shared_ptr<persist::Integration> integration);
    void start();
    void setState(State state);
    void succeed(const std::string& link);
    void succeed(const std::shared_ptr<persist::Sharing>& sharing);
    void fail(Reason reason);
    void notifySuccess(const std::shared_ptr<persist::Sharing>& sharing);
    void notifyFailure(const Reason& reason);
    void storeCredential(const std::pair<integration::Credential, std::string>& renewal);
    std::string fileName() const;
    std::string serviceName() const;

    std::shared_ptr<persist::ReactiveObjectObserver<persist::Media>> m_observer;
    std::shared_ptr<sturdel::Lock> m_lock;
    sturdel::Atomic<State> m_state;
    StateSignal::Pipe m_statePipe;
    SharedMedia m_media;
    std::shared_ptr<persist::Integration> m_integration;
    std::optional<std::filesystem::path> m_url;
    std::shared_ptr<integration::ShareOperation> m_operation;
    std::vector<platform::reactive::DisposablePtr> m_subscriptions;
};

}
