#pragma once

#include "Integration/Integration/Service.hpp"
#include "Platform/Store/Object.hpp"

#include <optional>
#include <string>

namespace persist {

class Integration;
class Media;

// One public link made by uploading a library item through an account.
class Sharing final : public platform::store::Object {
public:
    static constexpr const char* entityName = "Sharing";
    using Object::Object;

    std::optional<platform::store::Date> date() const { return Object::date("date"); }
    void setDate(std::optional<platform::store::Date> value) { Object::setDate("date", value); }
    std::string serviceID() const { return string("serviceID").value_or(""); }
    std::optional<std::string> url() const { return string("url"); }
    void setURL(std::optional<std::string> value) { setString("url", std::move(value)); }

    std::shared_ptr<Integration> integration() const;
    void setIntegration(const std::shared_ptr<Integration>& integration);
    std::shared_ptr<Media> media() const;
    void setMedia(const std::shared_ptr<Media>& media);

    // The service of `serviceID`, none for an identifier no service has. Writing
    // none is a fatal stop.
    std::optional<integration::Service> service() const;
    void setService(const std::optional<integration::Service>& service);
};

// The sentence of the fatal stop when a required service is cleared.
extern const char* const serviceRequiredSentence;

}
