#pragma once

#include "Media/Dither.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Foundation/KeyedCoding.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace persist {

// How an export is resized and dithered: shared by the export preferences, the
// per-document export configuration, the setting controls and the export tasks.
struct Setting {
    struct Resize {
        enum class Mode { fit, fill, scale };

        // Where a source frame lands on the exported frame: the output canvas, and the
        // rectangle on it the source is drawn into (it may reach beyond the canvas).
        struct Layout {
            petrin::Size canvas;
            petrin::Rect bounds;

            friend bool operator==(const Layout&, const Layout&) = default;
        };

        std::optional<Mode> mode {};
        // When true, only recordings of a pixel density above 1 (or unknown) are resized.
        std::optional<bool> onlyHiDPI {};
        std::optional<double> scale {};
        std::optional<double> width {};
        std::optional<double> height {};

        friend bool operator==(const Resize&, const Resize&) = default;

        // The layout of a frame of `size`, or none when frames keep the source size:
        // no mode or no measure, a low-density recording with `onlyHiDPI`, a canvas
        // equal to the source, or a side, measure or scale that is not a positive
        // finite number. Pure; allocates nothing.
        std::optional<Layout> layout(petrin::Size size, std::optional<double> pixelDensity) const;

        // Keys "mode", "onlyHiDPI", "scale", "width", "height" in that order, each only
        // when set. An unknown mode text is corrupt data.
        void encode(platform::foundation::Encoder& encoder) const;
        static Resize decode(platform::foundation::Decoder& decoder);
    };

    struct Dither {
        std::optional<media::Dither> algorithm {};
        // The Bayer pattern's scale, used with the `bayer` algorithm.
        std::optional<std::int64_t> bayerScale {};

        friend bool operator==(const Dither&, const Dither&) = default;
    };
};

std::string_view rawValue(Setting::Resize::Mode mode);
std::optional<Setting::Resize::Mode> resizeModeFromRawValue(std::string_view rawValue);

}
