#pragma once

#include "Avwrap/FFmpeg.hpp"

#include <cstdint>
#include <functional>

namespace avwrap {

// An FFmpeg pixel format by its FFmpeg 5.1 number.
struct PixelFormat {
    std::int32_t rawValue = AV_PIX_FMT_NONE;

    constexpr PixelFormat() = default;
    constexpr explicit PixelFormat(std::int32_t raw) : rawValue(raw) { }

    constexpr AVPixelFormat native() const { return static_cast<AVPixelFormat>(rawValue); }
    constexpr bool operator==(const PixelFormat&) const = default;

    static const PixelFormat none;
    static const PixelFormat pal8;
    static const PixelFormat argb;
    static const PixelFormat rgba;
    static const PixelFormat abgr;
    static const PixelFormat bgra;
};

inline constexpr PixelFormat PixelFormat::none { -1 };
inline constexpr PixelFormat PixelFormat::pal8 { 11 };
inline constexpr PixelFormat PixelFormat::argb { 25 };
inline constexpr PixelFormat PixelFormat::rgba { 26 };
inline constexpr PixelFormat PixelFormat::abgr { 27 };
inline constexpr PixelFormat PixelFormat::bgra { 28 };

static_assert(AV_PIX_FMT_PAL8 == 11 && AV_PIX_FMT_ARGB == 25 && AV_PIX_FMT_RGBA == 26
        && AV_PIX_FMT_ABGR == 27 && AV_PIX_FMT_BGRA == 28,
    "pixel format numbers differ from FFmpeg 5.1");

constexpr PixelFormat avwrapped(AVPixelFormat format) { return PixelFormat(static_cast<std::int32_t>(format)); }

}

template<>
struct std::hash<avwrap::PixelFormat> {
    std::size_t operator()(const avwrap::PixelFormat& format) const noexcept { return std::hash<std::int32_t> {}(format.rawValue); }
};
