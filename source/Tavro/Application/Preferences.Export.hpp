#pragma once

#include "Media/Configuration.hpp"
#include "Persist/Setting/Setting.hpp"
#include "Sturdel/Mutable.hpp"
#include "Tavro/Application/Preferences.hpp"

#include <memory>
#include <optional>

// The export settings that the panes and new documents see as one value each, kept
// as single keys of the export group that older versions read too. None keeps a
// value: every read goes to the keys at that moment, every write goes through the
// group's single-key members, one key after another (no lock; callers stay on the
// main thread). With no change source, observers hear only writes made through the
// composite itself, with the value as written.
namespace tavro {

// "Export.Size.Mode", ".Scale.OnlyHiDPI", ".Scale", ".Width", ".Height": nil when all
// five are absent, else the five as read (a partial value stays partial). A nil field
// removes its key.
class Preferences::Export::Size final : public sturdel::Mutable<std::optional<persist::Setting::Resize>> {
public:
    static std::shared_ptr<Size> make();
    // Straight to the keys, not through the base's getter function.
    std::optional<persist::Setting::Resize> get() const override { return getter(); }

private:
    Size();
    static std::optional<persist::Setting::Resize> getter();
    static void setter(const std::optional<persist::Setting::Resize>& value);
};

// "Export.GIF.ColorCount" (192 when absent) and "Export.GIF.Palette.Global" (true
// when absent); never nil. A nil write stores both defaults explicitly.
class Preferences::Export::Palette final : public sturdel::Mutable<std::optional<media::Configuration::Palette>> {
public:
    static std::shared_ptr<Palette> make();
    // Straight to the keys, not through the base's getter function.
    std::optional<media::Configuration::Palette> get() const override { return getter(); }

private:
    Palette();
    static std::optional<media::Configuration::Palette> getter();
    static void setter(const std::optional<media::Configuration::Palette>& value);
};

// "Export.GIF.Dither" (bayer when absent, "none" and unknown texts no algorithm) and
// "Export.GIF.BayerScale" (3 when absent); never nil, the scale never nil. A nil
// write stores "none" and 3.
class Preferences::Export::Dither final : public sturdel::Mutable<std::optional<persist::Setting::Dither>> {
public:
    static std::shared_ptr<Dither> make();
    // Straight to the keys, not through the base's getter function.
    std::optional<persist::Setting::Dither> get() const override { return getter(); }

private:
    Dither();
    static std::optional<persist::Setting::Dither> getter();
    static void setter(const std::optional<persist::Setting::Dither>& value);
};

}
