#include "Tavro/Accessory/Accessory.Image.hpp"

#include "Sturdel/Fatal.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"

#include <string>

namespace tavro::detail {

platform::ui::Image constructImage(std::string_view name, std::optional<bool> isTemplate)
{
    auto image = ResourceRoot::current()->image(name);
    if (!image)
        sturdel::fatal("Image asset " + std::string(name) + " is missing.");
    if (isTemplate)
        image->setTemplate(*isTemplate);
    return *image;
}

}
