#pragma once

#include "Avwrap/FFmpeg.hpp"

namespace avwrap {

// FFmpeg's media types; `native` is the case's position minus one.
enum class MediaType { unknown, video, audio, data, subtitle, attachment, nb };

constexpr AVMediaType native(MediaType type) { return static_cast<AVMediaType>(static_cast<int>(type) - 1); }

// FFmpeg produces only −1 … 5; anything else reads as unknown.
constexpr MediaType avwrapped(AVMediaType type)
{
    int value = static_cast<int>(type);
    if (value < -1 || value > 5)
        return MediaType::unknown;
    return static_cast<MediaType>(value + 1);
}

static_assert(AVMEDIA_TYPE_UNKNOWN == -1 && AVMEDIA_TYPE_VIDEO == 0 && AVMEDIA_TYPE_NB == 5);

}
