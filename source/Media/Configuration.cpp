#include "Media/Configuration.hpp"

#include <string>

namespace media {

using platform::foundation::DecodingError;
using platform::foundation::Decoder;
using platform::foundation::Encoder;

Configuration::Size Configuration::Size::make(const platform::graphics::Size& size)
{
    return { static_cast<std::int64_t>(size.width), static_cast<std::int64_t>(size.height) };
}

void Configuration::Size::encode(Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encode("width", width);
    keyed.encode("height", height);
}

Configuration::Size Configuration::Size::decode(Decoder& decoder)
{
    const auto& keyed = decoder.keyed();
    return { keyed.decode<std::int64_t>("width"), keyed.decode<std::int64_t>("height") };
}

std::optional<Configuration::Palette::Mode> Configuration::Palette::modeFromRawValue(std::string_view rawValue)
{
    if (rawValue == "global")
        return Mode::global;
    if (rawValue == "local")
        return Mode::local;
    return std::nullopt;
}

const Configuration::Palette& Configuration::Palette::defaultInstance()
{
    static const Palette palette { 192, Mode::global };
    return palette;
}

Configuration::Palette Configuration::Palette::make(std::optional<std::int64_t> colorCount, std::optional<Mode> mode)
{
    return { colorCount.value_or(defaultInstance().colorCount), mode.value_or(defaultInstance().mode) };
}

void Configuration::Palette::encode(Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encode("colorCount", colorCount);
    keyed.encode("mode", mode);
}

Configuration::Palette Configuration::Palette::decode(Decoder& decoder)
{
    const auto& keyed = decoder.keyed();
    auto colorCount = keyed.decode<std::int64_t>("colorCount");
    auto mode = keyed.decode<Mode>("mode");
    return { colorCount, mode };
}

void Configuration::Pixel::encode(Encoder& encoder) const
{
    encoder.keyed().encode("format", format);
}

Configuration::Pixel Configuration::Pixel::decode(Decoder& decoder)
{
    return { decoder.keyed().decode<avwrap::PixelFormat>("format") };
}

Configuration::GIF Configuration::GIF::make(std::optional<double> speedMultiplier, std::optional<std::int64_t> repeatCount,
    double repeatPause, std::optional<Palette> palette, std::optional<Dither> dither, std::optional<std::int64_t> bayerScale)
{
    GIF gif;
    gif.speedMultiplier = speedMultiplier.value_or(1.0);
    gif.repeatCount = repeatCount.value_or(-1);
    gif.repeatPause = repeatPause;
    gif.palette = palette.value_or(Palette::defaultInstance());
    gif.dither = dither;
    gif.bayerScale = bayerScale.value_or(3);
    return gif;
}

void Configuration::GIF::encode(Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encode("speedMultiplier", speedMultiplier);
    keyed.encode("repeatCount", repeatCount);
    keyed.encode("repeatPause", repeatPause);
    keyed.encode("palette", palette);
    keyed.encodeIfPresent("dither", dither);
    keyed.encode("bayerScale", bayerScale);
}

Configuration::GIF Configuration::GIF::decode(Decoder& decoder)
{
    const auto& keyed = decoder.keyed();
    GIF gif;
    // Older documents carry their speed in the tracks' time scale instead (their
    // migration moves it there): without the key the GIF plays at the tracks' pace.
    gif.speedMultiplier = keyed.decodeIfPresent<double>("speedMultiplier").value_or(1.0);
    gif.repeatCount = keyed.decode<std::int64_t>("repeatCount");
    gif.repeatPause = keyed.decode<double>("repeatPause");
    gif.palette = keyed.decode<Palette>("palette");
    gif.dither = keyed.decodeIfPresent<Dither>("dither");
    gif.bayerScale = keyed.decode<std::int64_t>("bayerScale");
    return gif;
}

}

void platform::foundation::Coding<avwrap::PixelFormat>::encode(Encoder& encoder, const avwrap::PixelFormat& value)
{
    encoder.singleValue().encode(value.rawValue);
}

avwrap::PixelFormat platform::foundation::Coding<avwrap::PixelFormat>::decode(Decoder& decoder)
{
    return avwrap::PixelFormat(decoder.singleValue().decode<std::int32_t>());
}

void platform::foundation::Coding<::media::Configuration::Palette::Mode>::encode(Encoder& encoder, const ::media::Configuration::Palette::Mode& value)
{
    encoder.singleValue().encodeString(::media::Configuration::Palette::rawValue(value));
}

::media::Configuration::Palette::Mode platform::foundation::Coding<::media::Configuration::Palette::Mode>::decode(Decoder& decoder)
{
    const auto& single = decoder.singleValue();
    auto text = single.decodeString();
    if (auto mode = ::media::Configuration::Palette::modeFromRawValue(text))
        return *mode;
    throw DecodingError::dataCorrupted(single.codingPath(), "Cannot initialize Mode from invalid String value " + text);
}
