#pragma once

#include "Internal/Extension/Cast.hpp"
#include "Platform/Graphics/ColorSpace.hpp"

#include <memory>

namespace internal {

// The process's shared colour spaces and the colour-space kind for checked casts.
struct CGColorSpace : CGColorSpaceType {
    struct Shared {
        std::shared_ptr<const platform::graphics::ColorSpace> deviceRGB;
        std::shared_ptr<const platform::graphics::ColorSpace> sRGB;
    };

    // Made once, on first use from any thread, and never released. A platform
    // that cannot make sRGB stops the program: "Cannot create kCGColorSpaceSRGB color space."
    static const Shared& shared();
};

}
