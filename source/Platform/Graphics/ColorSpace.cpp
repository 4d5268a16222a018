#include "Platform/Graphics/ColorSpace.hpp"

namespace platform::graphics {

std::shared_ptr<const ColorSpace> ColorSpace::createDeviceRGB()
{
    return std::make_shared<const ColorSpace>(Model::deviceRGB, std::string());
}

std::shared_ptr<const ColorSpace> ColorSpace::createWithName(const std::string& name)
{
    if (name == kCGColorSpaceSRGB)
        return std::make_shared<const ColorSpace>(Model::sRGB, name);
    return nullptr;
}

bool sameColorSpace(const std::shared_ptr<const ColorSpace>& a, const std::shared_ptr<const ColorSpace>& b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

}
