#include "Tavro/Tavro/Tavro.Document.Defaults.hpp"

#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/UI/View/Document/View.Document.Preference.Model.hpp"

#include "Internal/Log/Logger.hpp"
#include "Sturdel/Description.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tavro {

std::int64_t repeatCount(double stored)
{
    using Limits = std::numeric_limits<std::int64_t>;
    // Casting NaN, an infinity or a value outside the int64 range is undefined.
    if (std::isnan(stored) || std::isinf(stored))
        return -1;
    double whole = std::trunc(stored);
    if (whole >= 0x1p63)
        return Limits::max();
    if (whole < -0x1p63)
        return Limits::min();
    return static_cast<std::int64_t>(whole);
}

namespace {

void warnOutOfRange(std::string_view name, const std::string& value, const std::string& range, const std::string& fallback)
{
    internal::Logger::defaultInstance()->logWarning([&] {
        return std::string(name) + " " + value + " is out of its range " + range + "; the default " + fallback + " is used instead.";
    });
}

}

double sanitizedSetting(double stored, double minimum, double maximum, double fallback, std::string_view name)
{
    if (stored >= minimum && stored <= maximum)
        return stored;
    warnOutOfRange(name, sturdel::describe(stored), sturdel::describe(minimum) + "…" + sturdel::describe(maximum), sturdel::describe(fallback));
    return fallback;
}

media::Configuration::GIF sanitizedGIFConfiguration(media::Configuration::GIF gif, std::string_view origin)
{
    // The ranges the GIF writer accepts.
    constexpr std::int64_t minimumColorCount = 4, maximumColorCount = 256, minimumBayerScale = 0, maximumBayerScale = 5;
    // A GIF delay is at most 65535 cs.
    constexpr double longestPause = 655.35;
    // The loop field of a GIF is 16 bits wide; −1 asks for no end.
    constexpr std::int64_t repeatForever = -1, largestRepeatCount = 65535;
    media::Configuration::GIF const defaults;
    std::string const prefix = "GIF setting from " + std::string(origin) + ":";
    if (gif.palette.colorCount < minimumColorCount || gif.palette.colorCount > maximumColorCount) {
        warnOutOfRange(prefix + " colour count", std::to_string(gif.palette.colorCount),
            std::to_string(minimumColorCount) + "…" + std::to_string(maximumColorCount), std::to_string(defaults.palette.colorCount));
        gif.palette.colorCount = defaults.palette.colorCount;
    }
    if (gif.bayerScale < minimumBayerScale || gif.bayerScale > maximumBayerScale) {
        warnOutOfRange(prefix + " Bayer scale", std::to_string(gif.bayerScale),
            std::to_string(minimumBayerScale) + "…" + std::to_string(maximumBayerScale), std::to_string(defaults.bayerScale));
        gif.bayerScale = defaults.bayerScale;
    }
    gif.repeatPause = sanitizedSetting(gif.repeatPause, 0, longestPause, defaults.repeatPause, prefix + " repeat pause");
    // The user may store any count; a count the format cannot carry is brought to its
    // nearest end rather than failing the export.
    if (gif.repeatCount < repeatForever || gif.repeatCount > largestRepeatCount) {
        auto const clamped = std::clamp(gif.repeatCount, repeatForever, largestRepeatCount);
        internal::Logger::defaultInstance()->logWarning([&] {
            return prefix + " repeat count " + std::to_string(gif.repeatCount) + " is out of the GIF's range " + std::to_string(repeatForever)
                + "…" + std::to_string(largestRepeatCount) + "; " + std::to_string(clamped) + " is used instead.";
        });
        gif.repeatCount = clamped;
    }
    return gif;
}

media::Configuration::GIF makeGIFConfiguration(const std::shared_ptr<internal::Preferences>&)
{
    auto const& group = Preferences::exportGroup();
    auto const dither = group.dither->get();
    return sanitizedGIFConfiguration(media::Configuration::GIF::make(std::nullopt, repeatCount(group.repeatCount->get()),
                                         group.repeatPause->get(), group.palette->get(), dither ? dither->algorithm : std::nullopt,
                                         dither ? dither->bayerScale : std::nullopt),
        "the preferences");
}

media::Configuration::GIF makeGIFConfiguration(const DocumentPreferenceViewModel& model)
{
    auto const dither = model.dither->get();
    return media::Configuration::GIF::make(std::nullopt, repeatCount(model.repeatCount->get()), model.repeatPause->get(), model.palette->get(),
        dither ? dither->algorithm : std::nullopt, dither ? dither->bayerScale : std::nullopt);
}

persist::document::Configuration::Export makeExportConfiguration(const std::shared_ptr<internal::Preferences>& store)
{
    return persist::document::Configuration::Export { Preferences::exportGroup().size->get(), makeGIFConfiguration(store) };
}

}
