#pragma once

#include "Avwrap/FFmpeg.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace avwrap {

// An FFmpeg sample format by its FFmpeg number.
struct SampleFormat {
    std::int32_t rawValue = AV_SAMPLE_FMT_NONE;

    constexpr SampleFormat() = default;
    constexpr explicit SampleFormat(std::int32_t raw) : rawValue(raw) { }

    constexpr AVSampleFormat native() const { return static_cast<AVSampleFormat>(rawValue); }
    constexpr bool operator==(const SampleFormat&) const = default;

    // FFmpeg's name of the format; the format must be one FFmpeg names.
    std::string name() const;

    static const SampleFormat none;
    static const SampleFormat u8;
    static const SampleFormat s16;
    static const SampleFormat s32;
    static const SampleFormat flt;
    static const SampleFormat dbl;
    static const SampleFormat u8p;
    static const SampleFormat s16p;
    static const SampleFormat s32p;
    static const SampleFormat fltp;
    static const SampleFormat dblp;
    static const SampleFormat s64;
    static const SampleFormat s64p;
};

inline constexpr SampleFormat SampleFormat::none { -1 };
inline constexpr SampleFormat SampleFormat::u8 { AV_SAMPLE_FMT_U8 };
inline constexpr SampleFormat SampleFormat::s16 { AV_SAMPLE_FMT_S16 };
inline constexpr SampleFormat SampleFormat::s32 { AV_SAMPLE_FMT_S32 };
inline constexpr SampleFormat SampleFormat::flt { AV_SAMPLE_FMT_FLT };
inline constexpr SampleFormat SampleFormat::dbl { AV_SAMPLE_FMT_DBL };
inline constexpr SampleFormat SampleFormat::u8p { AV_SAMPLE_FMT_U8P };
inline constexpr SampleFormat SampleFormat::s16p { AV_SAMPLE_FMT_S16P };
inline constexpr SampleFormat SampleFormat::s32p { AV_SAMPLE_FMT_S32P };
inline constexpr SampleFormat SampleFormat::fltp { AV_SAMPLE_FMT_FLTP };
inline constexpr SampleFormat SampleFormat::dblp { AV_SAMPLE_FMT_DBLP };
inline constexpr SampleFormat SampleFormat::s64 { AV_SAMPLE_FMT_S64 };
inline constexpr SampleFormat SampleFormat::s64p { AV_SAMPLE_FMT_S64P };

static_assert(AV_SAMPLE_FMT_U8 == 0 && AV_SAMPLE_FMT_FLTP == 8 && AV_SAMPLE_FMT_S64P == 11,
    "sample format numbers differ from FFmpeg 5.1");

constexpr SampleFormat avwrapped(AVSampleFormat format) { return SampleFormat(static_cast<std::int32_t>(format)); }

}

template<>
struct std::hash<avwrap::SampleFormat> {
    std::size_t operator()(const avwrap::SampleFormat& format) const noexcept { return std::hash<std::int32_t> {}(format.rawValue); }
};
