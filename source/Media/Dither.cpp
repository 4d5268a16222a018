#include "Media/Dither.hpp"

#include <array>
#include <string>
#include <utility>

namespace media {

namespace {

struct Names {
    Dither dither;
    std::string_view rawValue;
    std::string_view native;
};

constexpr std::array<Names, 5> names { {
    { Dither::bayer, "bayer", "bayer" },
    { Dither::floydSteinberg, "floydSteinberg", "floyd_steinberg" },
    { Dither::heckbert, "heckbert", "heckbert" },
    { Dither::sierraLite, "sierraLite", "sierra2_4a" },
    { Dither::twoRowSierra, "twoRowSierra", "sierra2" },
} };

}

std::string_view rawValue(Dither dither)
{
    return names[static_cast<std::size_t>(dither)].rawValue;
}

std::string_view native(Dither dither)
{
    return names[static_cast<std::size_t>(dither)].native;
}

std::optional<Dither> ditherFromRawValue(std::string_view rawValue)
{
    for (const auto& entry : names) {
        if (entry.rawValue == rawValue)
            return entry.dither;
    }
    return std::nullopt;
}

}

void platform::foundation::Coding<::media::Dither>::encode(Encoder& encoder, const ::media::Dither& value)
{
    encoder.singleValue().encodeString(::media::rawValue(value));
}

::media::Dither platform::foundation::Coding<::media::Dither>::decode(Decoder& decoder)
{
    auto& single = decoder.singleValue();
    auto text = single.decodeString();
    if (auto dither = ::media::ditherFromRawValue(text))
        return *dither;
    throw DecodingError::dataCorrupted(single.codingPath(), "Cannot initialize Dither from invalid String value " + text);
}
