#include "Media/Writer/Writer.GIF.hpp"

#include "Media/Dither.hpp"

#include <charconv>

namespace media {

using platform::foundation::Decoder;
using platform::foundation::Encoder;

void GIFWriter::Configuration::encode(Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encode("size", size);
    keyed.encode("pixel", pixel);
    keyed.encode("gif", gif);
}

GIFWriter::Configuration GIFWriter::Configuration::decode(Decoder& decoder)
{
    const auto& keyed = decoder.keyed();
    return {keyed.decode<media::Configuration::Size>("size"), keyed.decode<media::Configuration::Pixel>("pixel"),
        keyed.decode<media::Configuration::GIF>("gif")};
}

std::string GIFWriter::Configuration::description() const
{
    char pause[64];
    auto end = std::to_chars(pause, pause + sizeof pause, gif.repeatPause, std::chars_format::fixed, 1).ptr;
    return "Configuration(size: <w:" + std::to_string(size.width) + " h:" + std::to_string(size.height) + ">, colors: "
        + std::to_string(gif.palette.colorCount) + ", pal. mode: " + std::string(media::Configuration::Palette::rawValue(gif.palette.mode))
        + ", dither: " + (gif.dither ? std::string(rawValue(*gif.dither)) : std::string("none"))
        + ", repeats: " + (gif.repeatCount == -1 ? std::string("∞") : std::to_string(gif.repeatCount)) + ", pause: " + std::string(pause, end)
        + "s)";
}

}
