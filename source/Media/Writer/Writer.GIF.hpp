#pragma once

#include "Media/Configuration.hpp"

#include "Platform/Foundation/KeyedCoding.hpp"

#include <cstdint>
#include <string>

namespace media {

// The settings of a GIF writer, shared with the export that builds it.
struct GIFWriter {
    // GIF delays are whole centiseconds and players stretch a delay of 1 cs to 10 cs,
    // so a GIF shows at most 50 frames a second: every delay is then at least 2 cs.
    static constexpr std::int32_t maximumFrameRate = 50;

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
