#include "Tavro/Accessory/Factory/IntegrationImageFactory.hpp"

#include "Petrin/Standard/String.hpp"
#include "Sturdel/Fatal.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"

#include <string>

namespace tavro {

std::string_view IntegrationImageFactory::rawValue(Style style)
{
    return style == Style::color ? "color" : "grey";
}

std::optional<IntegrationImageFactory::Style> IntegrationImageFactory::styleFromRawValue(std::string_view rawValue)
{
    if (rawValue == "color")
        return Style::color;
    if (rawValue == "grey")
        return Style::grey;
    return std::nullopt;
}

std::optional<platform::ui::Image> IntegrationImageFactory::construct() const
{
    if (!m_service)
        return std::nullopt;
    auto const id = m_service->id();
    auto const name = "Icon.Integration." + petrin::uppercasedFirst(id) + "." + petrin::uppercasedFirst(rawValue(m_style));
    auto image = ResourceRoot::current()->image(name);
    if (!image)
        sturdel::fatal("Service " + id + " is not supported\u2026");
    return image;
}

}
