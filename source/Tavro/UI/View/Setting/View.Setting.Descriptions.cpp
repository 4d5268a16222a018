#include "Tavro/UI/View/Setting/View.Setting.Descriptions.hpp"

#include "Sturdel/Description.hpp"

#include <utility>

namespace persist {

std::string description(const Setting::Resize& resize)
{
    std::string text(resize.mode ? rawValue(*resize.mode) : "none");
    const std::pair<const char*, const std::optional<double>*> measures[] = {
        { "scale", &resize.scale },
        { "width", &resize.width },
        { "height", &resize.height },
    };
    for (auto [name, measure] : measures) {
        if (*measure)
            text += std::string(", ") + name + " " + sturdel::describe(**measure);
    }
    if (resize.onlyHiDPI)
        text += *resize.onlyHiDPI ? ", only HiDPI" : ", any density";
    return text;
}

std::string description(const Setting::Dither& dither)
{
    std::string text(dither.algorithm ? media::rawValue(*dither.algorithm) : "none");
    if (dither.bayerScale)
        text += ", Bayer scale " + std::to_string(*dither.bayerScale);
    return text;
}

}

namespace media {

std::string description(const Configuration::Palette& palette)
{
    return std::to_string(palette.colorCount) + " colours, " + std::string(Configuration::Palette::rawValue(palette.mode));
}

}
