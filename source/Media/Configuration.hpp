#pragma once

#include "Media/Dither.hpp"

#include "Avwrap/PixelFormat.hpp"
#include "Platform/Foundation/KeyedCoding.hpp"
#include "Platform/Graphics/Geometry.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace media {

// The media settings that exports, preferences and documents store and pass around.
// Plain values; each codes itself as a keyed record whose keys are its field names.
struct Configuration {
    // A frame size in whole pixels.
    struct Size {
        std::int64_t width = 0;
        std::int64_t height = 0;

        static Size make(std::int64_t width, std::int64_t height) { return { width, height }; }
        // Truncates toward zero: 99.9 gives 99, -0.5 gives 0.
        static Size make(const platform::graphics::Size& size);
        platform::graphics::Size graphicsSize() const { return { double(width), double(height) }; }

        friend bool operator==(const Size&, const Size&) = default;
        void encode(platform::foundation::Encoder& encoder) const;
        static Size decode(platform::foundation::Decoder& decoder);
    };

    struct Palette {
        enum class Mode { global, local };
        static constexpr std::array<Mode, 2> allModes { Mode::global, Mode::local };
        static std::string_view rawValue(Mode mode) { return mode == Mode::global ? "global" : "local"; }
        static std::optional<Mode> modeFromRawValue(std::string_view rawValue);
        static bool isGlobal(Mode mode) { return mode == Mode::global; }
        static bool isLocal(Mode mode) { return mode == Mode::local; }

        std::int64_t colorCount = 192;
        Mode mode = Mode::global;

        // 192 colours, one global palette.
        static const Palette& defaultInstance();
        // An absent argument takes the default's value.
        static Palette make(std::optional<std::int64_t> colorCount, std::optional<Mode> mode);

        friend bool operator==(const Palette&, const Palette&) = default;
        void encode(platform::foundation::Encoder& encoder) const;
        static Palette decode(platform::foundation::Decoder& decoder);
    };

    struct Pixel {
        avwrap::PixelFormat format;

        static Pixel make(avwrap::PixelFormat format) { return { format }; }
        friend bool operator==(const Pixel& a, const Pixel& b) { return a.format.rawValue == b.format.rawValue; }
        void encode(platform::foundation::Encoder& encoder) const;
        static Pixel decode(platform::foundation::Decoder& decoder);
    };

    struct GIF {
        // Playback speed factor: 2.0 plays twice as fast.
        double speedMultiplier = 1.0;
        // -1 forever, 0 once, n > 0 n repetitions.
        std::int64_t repeatCount = -1;
        // Seconds the last frame stays before the animation starts again; 0 adds none.
        double repeatPause = 0;
        Palette palette;
        // None: no dithering.
        std::optional<Dither> dither;
        std::int64_t bayerScale = 3;

        // Only the pause is required; an absent argument takes its default
        // (1.0, -1, the default palette, no dither, 3).
        static GIF make(std::optional<double> speedMultiplier, std::optional<std::int64_t> repeatCount, double repeatPause,
            std::optional<Palette> palette, std::optional<Dither> dither, std::optional<std::int64_t> bayerScale);

        // Doubles compare numerically, so a not-a-number field equals nothing.
        friend bool operator==(const GIF&, const GIF&) = default;
        void encode(platform::foundation::Encoder& encoder) const;
        static GIF decode(platform::foundation::Decoder& decoder);
    };
};

}

// A pixel format is stored as FFmpeg's own number of the linked libraries; every number decodes.
template<>
struct platform::foundation::Coding<avwrap::PixelFormat> {
    static void encode(Encoder& encoder, const avwrap::PixelFormat& value);
    static avwrap::PixelFormat decode(Decoder& decoder);
};

template<>
struct platform::foundation::Coding<media::Configuration::Palette::Mode> {
    static void encode(Encoder& encoder, const ::media::Configuration::Palette::Mode& value);
    static ::media::Configuration::Palette::Mode decode(Decoder& decoder);
};
