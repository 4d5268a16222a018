#pragma once

#include "Media/Configuration.hpp"

#include "Platform/Foundation/KeyedCoding.hpp"

#include <string>

namespace media {

// The settings of a GIF writer, shared with the export that builds it.
struct GIFWriter {
    struct Configuration {
        media::Configuration::Size size;
        media::Configuration::Pixel pixel;
        media::Configuration::GIF gif;

        friend bool operator==(const Configuration&, const Configuration&) = default;
        // Keys "size", "pixel" and "gif".
        void encode(platform::foundation::Encoder& encoder) const;
        static Configuration decode(platform::foundation::Decoder& decoder);
        // "Configuration(size: <w:320 h:240>, colors: 192, pal. mode: global, dither: bayer, repeats: ∞, pause: 1.5s)".
        std::string description() const;
    };
};

}
