#include "Tavro/Intel/Intel.Intercom.hpp"

#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/System/SharingService.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Shared/Defaults.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"
#include "Tavro/UI/View/View.Contact.hpp"

namespace tavro {

std::string Intercom::Error::description() const
{
    switch (m_kind) {
    case Kind::cannotCreateSharingService:
        return "cannotCreateSharingService";
    case Kind::cannotPerform:
        return "cannotPerform";
    }
    return {};
}

std::shared_ptr<Intercom> Intercom::defaultInstance()
{
    static auto instance = std::make_shared<Intercom>();
    return instance;
}

void Intercom::contact(std::optional<Reason>, std::optional<std::string> message)
{
    platform::foundation::MainQueue::async([message] {
        // The window shows at once, with its progress indicator while the files are
        // made off the main thread; the open window, if any, takes each new model.
        auto show = [](std::shared_ptr<ContactViewModelProtocol> model) {
            construct<ContactWindowController>(std::move(model))->showWindow(nullptr);
        };
        show(std::make_shared<ContactViewModel>(std::vector<std::filesystem::path> {}, true, message));
        Diagnostics::defaultInstance()->exportData(
            [show, message](std::vector<std::filesystem::path> files) { show(std::make_shared<ContactViewModel>(std::move(files), false, message)); });
    });
}

void Intercom::compose(std::optional<std::string> message, std::optional<std::vector<std::filesystem::path>> attachments,
                       std::function<void(const Result&)> completion)
{
    if (!attachments) {
        // Made off the main thread first; the message follows on it.
        std::weak_ptr<Intercom> weak = weak_from_this();
        Diagnostics::defaultInstance()->exportData([weak, message, completion](std::vector<std::filesystem::path> files) {
            if (auto self = weak.lock())
                self->compose(message, std::move(files), completion);
        });
        return;
    }
    auto const& files = *attachments;
    Result result;
    try {
        auto service = platform::system::SharingService::composeEmail();
        auto body = message.value_or("\n");
        service->recipients = { "Team Tavro <" + shared::supportAddress() + ">" };
        service->subject = "Tavro support";
        if (!service->canPerform(body) || !service->perform(body, files))
            result = Error(Error::Kind::cannotPerform);
    } catch (const platform::system::SharingService::Error&) {
        result = Error(Error::Kind::cannotCreateSharingService);
    }
    if (result) {
        internal::Logger::defaultInstance()->logError([&] {
            return "Couldn't compose a contact email with app settings and logs attachments: " + result->description();
        });
    }
    if (completion)
        completion(result);
}

}
