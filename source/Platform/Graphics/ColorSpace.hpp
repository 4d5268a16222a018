#pragma once

#include <memory>
#include <string>

namespace platform::graphics {

// A colour-space tag carried by images and pixel buffers. Pixels are not
// converted between spaces: device RGB and sRGB are both taken as sRGB by the
// renderer, so the tag only says what the producer meant. Immutable; share
// freely across threads as std::shared_ptr<const ColorSpace>.
class ColorSpace {
public:
    enum class Model {
        deviceRGB,
        sRGB,
    };

    // A new device RGB space, as each call of the platform's constructor gives.
    static std::shared_ptr<const ColorSpace> createDeviceRGB();
    // The named space, or nothing for a name the platform does not know.
    static std::shared_ptr<const ColorSpace> createWithName(const std::string& name);

    Model model() const { return m_model; }
    // The name the space was made with; empty for device RGB.
    const std::string& name() const { return m_name; }

    // Equal spaces describe the same colours (two device RGB spaces are equal).
    friend bool operator==(const ColorSpace& a, const ColorSpace& b) { return a.m_model == b.m_model; }

    ColorSpace(Model model, std::string name) : m_model(model), m_name(std::move(name)) { }

private:
    Model m_model;
    std::string m_name;
};

// The platform's name of the sRGB space.
inline const std::string kCGColorSpaceSRGB = "kCGColorSpaceSRGB";

// Equality of two optional spaces: both absent, or both present and equal.
bool sameColorSpace(const std::shared_ptr<const ColorSpace>& a, const std::shared_ptr<const ColorSpace>& b);

// A colour of components in 0…1, not premultiplied, in sRGB.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

}
