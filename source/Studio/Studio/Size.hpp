#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Foundation/Forward.hpp"

#include <optional>

namespace studio {

// A size in points with its pixel density (pixels per point). A plain value; any
// thread. Pixel conversions divide by the density unguarded: a density of 0 gives
// infinite or NaN sizes, as callers of the pixel forms are expected to know.
struct Size {
    double width = 0;
    double height = 0;
    double pixelDensity = 1;

    Size() = default;
    Size(double width, double height, std::optional<double> pixelDensity = std::nullopt)
        : width(width)
        , height(height)
        , pixelDensity(pixelDensity.value_or(1))
    {
    }
    Size(int width, int height, std::optional<double> pixelDensity = std::nullopt)
        : Size(double(width), double(height), pixelDensity)
    {
    }

    static Size zero() { return Size(); }
    static Size fromPoints(petrin::Size points, std::optional<double> pixelDensity = std::nullopt)
    {
        return Size(points.width, points.height, pixelDensity);
    }
    // Without a density the pixels are taken as points at density 1.
    static Size fromPixels(petrin::Size pixels, std::optional<double> pixelDensity = std::nullopt);

    petrin::Size points() const { return { width, height }; }
    void setPoints(petrin::Size points);
    petrin::Size pixels() const { return { width * pixelDensity, height * pixelDensity }; }
    void setPixels(petrin::Size pixels);
    // The same points at another density, so its pixels change.
    Size withPixelDensity(double density) const { return Size(width, height, density); }

    friend bool operator==(const Size&, const Size&) = default;

    void encode(platform::foundation::Encoder& encoder) const;
    static Size decode(platform::foundation::Decoder& decoder);
};

// `points` taken as points at `density`.
inline Size withPixelDensity(petrin::Size points, double density)
{
    return Size(points.width, points.height, density);
}

}
