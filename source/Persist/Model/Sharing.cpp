#include "Persist/Model/Sharing.hpp"

#include "Persist/Model/Integration.hpp"
#include "Persist/Model/Media.hpp"
#include "Sturdel/Fatal.hpp"

namespace persist {

const char* const serviceRequiredSentence = "The service is required and cannot be set to `nil`. The value returns `nil` "
                                            "if the `Service` enum cannot be determined from stored service id.";

std::shared_ptr<Integration> Sharing::integration() const
{
    return related<Integration>("integration");
}

void Sharing::setIntegration(const std::shared_ptr<Integration>& integration)
{
    setRelated("integration", integration);
}

std::shared_ptr<Media> Sharing::media() const
{
    return related<Media>("media");
}

void Sharing::setMedia(const std::shared_ptr<Media>& media)
{
    setRelated("media", media);
}

std::optional<integration::Service> Sharing::service() const
{
    return integration::Service::make(serviceID());
}

void Sharing::setService(const std::optional<integration::Service>& service)
{
    if (!service)
        sturdel::fatal(serviceRequiredSentence);
    setString("serviceID", service->id());
}

}
