#include "Persist/Setting/Setting.hpp"

#include <cmath>
#include <string>

namespace persist {

using platform::foundation::Decoder;
using platform::foundation::DecodingError;
using platform::foundation::Encoder;

std::string_view rawValue(Setting::Resize::Mode mode)
{
    switch (mode) {
    case Setting::Resize::Mode::fit:
        return "fit";
    case Setting::Resize::Mode::fill:
        return "fill";
    case Setting::Resize::Mode::scale:
        return "scale";
    }
    return "fit";
}

std::optional<Setting::Resize::Mode> resizeModeFromRawValue(std::string_view rawValue)
{
    if (rawValue == "fit")
        return Setting::Resize::Mode::fit;
    if (rawValue == "fill")
        return Setting::Resize::Mode::fill;
    if (rawValue == "scale")
        return Setting::Resize::Mode::scale;
    return std::nullopt;
}

namespace {

bool isPositive(double value)
{
    return std::isfinite(value) && value > 0;
}

bool isPositive(const std::optional<double>& value)
{
    return !value || isPositive(*value);
}

// Halves away from zero, as std::round does.
double rounded(double value)
{
    return std::round(value);
}

}

std::optional<Setting::Resize::Layout> Setting::Resize::layout(petrin::Size size, std::optional<double> pixelDensity) const
{
    if (onlyHiDPI.value_or(false) && pixelDensity && *pixelDensity <= 1.0)
        return std::nullopt;
    if (!mode)
        return std::nullopt;
    if (!width && !height && !scale)
        return std::nullopt;
    // Zero, negative or non-finite measures would give infinite or empty canvases.
    if (!isPositive(size.width) || !isPositive(size.height) || !isPositive(width) || !isPositive(height) || !isPositive(scale))
        return std::nullopt;
    auto effective = *mode;
    if (effective == Mode::fill && (!width || !height))
        effective = Mode::fit;
    if (effective == Mode::fit && !width && !height)
        return std::nullopt;
    if (effective == Mode::scale && !scale)
        return std::nullopt;

    Layout result;
    switch (effective) {
    case Mode::fit: {
        double boxWidth = width.value_or(INFINITY), boxHeight = height.value_or(INFINITY);
        double ratioWidth = boxWidth / size.width, ratioHeight = boxHeight / size.height;
        petrin::Size fitted { boxWidth, boxHeight };
        if (ratioHeight > ratioWidth)
            fitted = { boxWidth, size.height * ratioWidth };
        else if (ratioHeight < ratioWidth)
            fitted = { size.width * ratioHeight, boxHeight };
        result.canvas = { rounded(fitted.width), rounded(fitted.height) };
        result.bounds = petrin::Rect::make(0, 0, result.canvas.width, result.canvas.height);
        break;
    }
    case Mode::fill: {
        result.canvas = { rounded(*width), rounded(*height) };
        double ratioWidth = result.canvas.width / size.width, ratioHeight = result.canvas.height / size.height;
        petrin::Size covering = result.canvas;
        if (ratioWidth > ratioHeight)
            covering = { result.canvas.width, size.height * ratioWidth };
        else if (ratioWidth < ratioHeight)
            covering = { size.width * ratioHeight, result.canvas.height };
        result.bounds = petrin::Rect::make(rounded((result.canvas.width - covering.width) / 2), rounded((result.canvas.height - covering.height) / 2),
            rounded(covering.width), rounded(covering.height));
        break;
    }
    case Mode::scale:
        result.canvas = { size.width * *scale, size.height * *scale };
        result.bounds = petrin::Rect::make(0, 0, result.canvas.width, result.canvas.height);
        break;
    }
    if (result.canvas == size)
        return std::nullopt;
    // A fit box far larger than the source rounds to a canvas no frame can have.
    if (!isPositive(result.canvas.width) || !isPositive(result.canvas.height))
        return std::nullopt;
    return result;
}

void Setting::Resize::encode(Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    if (mode)
        keyed.encode("mode", std::string(rawValue(*mode)));
    keyed.encodeIfPresent("onlyHiDPI", onlyHiDPI);
    keyed.encodeIfPresent("scale", scale);
    keyed.encodeIfPresent("width", width);
    keyed.encodeIfPresent("height", height);
}

Setting::Resize Setting::Resize::decode(Decoder& decoder)
{
    auto& keyed = decoder.keyed();
    Resize resize;
    if (auto text = keyed.decodeIfPresent<std::string>("mode")) {
        resize.mode = resizeModeFromRawValue(*text);
        if (!resize.mode)
            throw DecodingError::dataCorrupted(platform::foundation::detail::appending(keyed.codingPath(), "mode"),
                "Cannot initialize Mode from invalid String value " + *text);
    }
    resize.onlyHiDPI = keyed.decodeIfPresent<bool>("onlyHiDPI");
    resize.scale = keyed.decodeIfPresent<double>("scale");
    resize.width = keyed.decodeIfPresent<double>("width");
    resize.height = keyed.decodeIfPresent<double>("height");
    return resize;
}

}
