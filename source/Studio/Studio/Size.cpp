#include "Studio/Studio/Size.hpp"

#include "Platform/Foundation/KeyedCoding.hpp"

namespace studio {

Size Size::fromPixels(petrin::Size pixels, std::optional<double> pixelDensity)
{
    if (!pixelDensity)
        return Size(pixels.width, pixels.height);
    return Size(pixels.width / *pixelDensity, pixels.height / *pixelDensity, *pixelDensity);
}

void Size::setPoints(petrin::Size points)
{
    width = points.width;
    height = points.height;
}

void Size::setPixels(petrin::Size pixels)
{
    width = pixels.width / pixelDensity;
    height = pixels.height / pixelDensity;
}

void Size::encode(platform::foundation::Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encode("width", width);
    keyed.encode("height", height);
    keyed.encode("pixelDensity", pixelDensity);
}

Size Size::decode(platform::foundation::Decoder& decoder)
{
    const auto& keyed = decoder.keyed();
    return Size(keyed.decode<double>("width"), keyed.decode<double>("height"), keyed.decode<double>("pixelDensity"));
}

}
