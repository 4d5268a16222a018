#include "Internal/Extension/ColorSpace.hpp"

#include "Sturdel/Fatal.hpp"

namespace internal {

const CGColorSpace::Shared& CGColorSpace::shared()
{
    static const Shared* const instance = [] {
        auto sRGB = platform::graphics::ColorSpace::createWithName(platform::graphics::kCGColorSpaceSRGB);
        if (!sRGB)
            sturdel::fatal("Cannot create " + platform::graphics::kCGColorSpaceSRGB + " color space.");
        return new Shared {platform::graphics::ColorSpace::createDeviceRGB(), std::move(sRGB)};
    }();
    return *instance;
}

}
