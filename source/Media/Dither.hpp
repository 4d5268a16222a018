#pragma once

#include "Platform/Foundation/KeyedCoding.hpp"

#include <optional>
#include <string_view>

namespace media {

// GIF dithering algorithms. The raw value is the stored name; `native` is the name
// FFmpeg's paletteuse filter knows. The two differ, and only stored names decode.
enum class Dither { bayer, floydSteinberg, heckbert, sierraLite, twoRowSierra };

std::string_view rawValue(Dither dither);
std::string_view native(Dither dither);
// Exact, case-sensitive match of a stored name; none for anything else.
std::optional<Dither> ditherFromRawValue(std::string_view rawValue);

}

template<>
struct platform::foundation::Coding<media::Dither> {
    static void encode(Encoder& encoder, const ::media::Dither& value);
    static ::media::Dither decode(Decoder& decoder);
};
