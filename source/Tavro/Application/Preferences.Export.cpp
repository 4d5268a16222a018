#include "Tavro/Application/Preferences.Export.hpp"

#include "Internal/Preference.hpp"
#include "Sturdel/Fatal.hpp"

namespace tavro {

using persist::Setting;
using PaletteValue = media::Configuration::Palette;

namespace {

// A member's value from a lookup of `UserDefaults::readMany`; the members read this
// way are plain or have coders that decode in place.
template<typename Value, typename Lookup>
std::optional<Value> readIn(const internal::Preference<Value>& preference, const Lookup& lookup)
{
    return preference.decodeStored(lookup(preference.key()));
}

// The preference beneath a defaulting member of the group.
template<typename Value>
const internal::Preference<Value>& beneath(const Preferences::Defaulting<Value>& member)
{
    auto const defaulting = std::dynamic_pointer_cast<internal::DefaultingPreference<Value>>(member);
    if (!defaulting)
        sturdel::fatal("A defaulting preference of the group has no preference beneath.");
    return *defaulting->preference();
}

}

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
    // The five keys under one hold of the store's lock: the fields are of one moment,
    // and the composite costs little more than the lookups.
    auto const resize = internal::Preferences::current().defaults()->readMany([&](const auto& lookup) {
        Setting::Resize read;
        read.mode = readIn(*group.sizeMode, lookup);
        read.onlyHiDPI = readIn(*group.sizeOnlyHiDPI, lookup);
        read.scale = readIn(*group.sizeScale, lookup);
        read.width = readIn(*group.sizeWidth, lookup);
        read.height = readIn(*group.sizeHeight, lookup);
        return read;
    });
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
    static auto const& bayerScale = beneath(group.ditherBayerScale);
    // Both keys under one hold of the store's lock, as for the size.
    return internal::Preferences::current().defaults()->readMany([&](const auto& lookup) {
        auto algorithm = readIn(*group.ditherAlgorithm, lookup);
        auto scale = readIn(bayerScale, lookup).value_or(group.ditherBayerScale->defaultValue());
        return Setting::Dither { algorithm, scale };
    });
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
