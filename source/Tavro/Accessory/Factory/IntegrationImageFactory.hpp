#pragma once

#include "Integration/Integration/Service.hpp"
#include "Platform/UI/Image.hpp"

#include <optional>
#include <string_view>

namespace tavro {

// The icon of a cloud service in a style: "Icon.Integration.<Id>.<Style>" with the
// first letters upper-cased. Made for one lookup; a missing icon stops the program
// (a packaging fault). Main thread.
class IntegrationImageFactory {
public:
    enum class Style { color, grey };

    static IntegrationImageFactory make(std::optional<integration::Service> service, Style style)
    {
        return IntegrationImageFactory(service, style);
    }

    const std::optional<integration::Service>& service() const { return m_service; }
    void setService(std::optional<integration::Service> service) { m_service = service; }
    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }

    // None without a service, and then no lookup at all.
    std::optional<platform::ui::Image> construct() const;

    static std::string_view rawValue(Style style);
    // "color" or "grey" exactly.
    static std::optional<Style> styleFromRawValue(std::string_view rawValue);

private:
    IntegrationImageFactory(std::optional<integration::Service> service, Style style) : m_service(service), m_style(style) { }

    std::optional<integration::Service> m_service;
    Style m_style;
};

}
