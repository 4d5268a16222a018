#include "Tavro/Application/Preferences.Export.hpp"

namespace tavro {

using persist::Setting;
using PaletteValue = media::Configuration::Palette;

std::shared_ptr<Preferences::Export::Size> Preferences::Export::Size::make()
{
    return std::shared_ptr<Size>(new Size());
}

Preferences::Export::Size::Size()
    : Mutable(&Size::getter, &Size::setter, nullptr)
{
}

std::optional<Setting::Resize> Preferences::Export::Size::getter()
{
    auto const& group = exportGroup();
    Setting::Resize resize;
    resize.mode = group.sizeMode->get();
    resize.onlyHiDPI = group.sizeOnlyHiDPI->get();
    resize.scale = group.sizeScale->get();
    resize.width = group.sizeWidth->get();
    resize.height = group.sizeHeight->get();
    if (resize == Setting::Resize {})
        return std::nullopt;
    return resize;
}

void Preferences::Export::Size::setter(const std::optional<Setting::Resize>& value)
{
    auto const& group = exportGroup();
    auto const field = [&](auto member) { return value ? (*value).*member : std::nullopt; };
    group.sizeMode->set(field(&Setting::Resize::mode));
    group.sizeOnlyHiDPI->set(field(&Setting::Resize::onlyHiDPI));
    group.sizeScale->set(field(&Setting::Resize::scale));
    group.sizeWidth->set(field(&Setting::Resize::width));
    group.sizeHeight->set(field(&Setting::Resize::height));
}

std::shared_ptr<Preferences::Export::Palette> Preferences::Export::Palette::make()
{
    return std::shared_ptr<Palette>(new Palette());
}

Preferences::Export::Palette::Palette()
    : Mutable(&Palette::getter, &Palette::setter, nullptr)
{
}

std::optional<PaletteValue> Preferences::Export::Palette::getter()
{
    auto const& group = exportGroup();
    auto const colorCount = group.paletteColorCount->get();
    auto const mode = group.paletteIsGlobal->get() ? PaletteValue::Mode::global : PaletteValue::Mode::local;
    return PaletteValue::make(colorCount, mode);
}

void Preferences::Export::Palette::setter(const std::optional<PaletteValue>& value)
{
    auto const& group = exportGroup();
    // The members' own defaults are stored explicitly, not left to an absent key.
    group.paletteColorCount->set(value ? value->colorCount : group.paletteColorCount->defaultValue());
    group.paletteIsGlobal->set(value ? PaletteValue::isGlobal(value->mode) : group.paletteIsGlobal->defaultValue());
}

std::shared_ptr<Preferences::Export::Dither> Preferences::Export::Dither::make()
{
    return std::shared_ptr<Dither>(new Dither());
}

Preferences::Export::Dither::Dither()
    : Mutable(&Dither::getter, &Dither::setter, nullptr)
{
}

std::optional<Setting::Dither> Preferences::Export::Dither::getter()
{
    auto const& group = exportGroup();
    return Setting::Dither { group.ditherAlgorithm->get(), group.ditherBayerScale->get() };
}

void Preferences::Export::Dither::setter(const std::optional<Setting::Dither>& value)
{
    auto const& group = exportGroup();
    // The coder stores a nil algorithm as "none", so the key stays.
    group.ditherAlgorithm->set(value ? value->algorithm : std::nullopt);
    auto const bayerScale = value ? value->bayerScale : std::nullopt;
    group.ditherBayerScale->set(bayerScale.value_or(group.ditherBayerScale->defaultValue()));
}

}
