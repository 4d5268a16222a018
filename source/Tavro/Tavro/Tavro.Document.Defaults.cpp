#include "Tavro/Tavro/Tavro.Document.Defaults.hpp"

#include "Tavro/Application/Preferences.Export.hpp"

#include <cmath>
#include <limits>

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

media::Configuration::GIF makeGIFConfiguration(const std::shared_ptr<internal::Preferences>&)
{
    auto const& group = Preferences::exportGroup();
    auto const dither = group.dither->get();
    return media::Configuration::GIF::make(std::nullopt, repeatCount(group.repeatCount->get()), group.repeatPause->get(),
        group.palette->get(), dither ? dither->algorithm : std::nullopt, dither ? dither->bayerScale : std::nullopt);
}

persist::document::Configuration::Export makeExportConfiguration(const std::shared_ptr<internal::Preferences>& store)
{
    return persist::document::Configuration::Export { Preferences::exportGroup().size->get(), makeGIFConfiguration(store) };
}

}
