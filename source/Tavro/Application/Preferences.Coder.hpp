#pragma once

#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Internal/Preference.hpp"
#include "Media/Dither.hpp"
#include "Persist/Setting/Setting.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Vistrel/Screen/Screen.Selection.Aspect.hpp"

#include <memory>
#include <string>

namespace platform::display {
class Screen;
}

// The stored forms of the settings that are not property-list values themselves.
// Every coder reads a stored value of another type than its own as absent. No state;
// any thread. All but the screen coder (which asks the attached screens) decode in
// place.
namespace tavro {

// "fit", "fill" or "scale"; any other text (a capitalised one too) is no mode.
class SizeModeCoder final : public internal::InPlacePreferenceCoder<persist::Setting::Resize::Mode> {
public:
    std::optional<persist::Setting::Resize::Mode> decodeInPlace(const platform::foundation::PropertyList* stored) const override;
    internal::StoredValue encode(const std::optional<persist::Setting::Resize::Mode>& value) const override;
};

// "none" for no dithering (so that choosing none survives the "bayer" initial value),
// else the algorithm's name.
class DitherCoder final : public internal::InPlacePreferenceCoder<media::Dither> {
public:
    std::optional<media::Dither> decodeInPlace(const platform::foundation::PropertyList* stored) const override;
    internal::StoredValue encode(const std::optional<media::Dither>& value) const override;
};

// The integer key | modifier << 16.
class HotkeyCoder final : public internal::InPlacePreferenceCoder<harkline::KeyboardHotkey> {
public:
    std::optional<harkline::KeyboardHotkey> decodeInPlace(const platform::foundation::PropertyList* stored) const override;
    internal::StoredValue encode(const std::optional<harkline::KeyboardHotkey>& value) const override;
};

// "fixed"; a free aspect is no value.
class ScreenSelectionAspectCoder final : public internal::InPlacePreferenceCoder<vistrel::ScreenSelectionAspect> {
public:
    std::optional<vistrel::ScreenSelectionAspect> decodeInPlace(const platform::foundation::PropertyList* stored) const override;
    internal::StoredValue encode(const std::optional<vistrel::ScreenSelectionAspect>& value) const override;
};

// "{{x, y}, {w, h}}", each number in its shortest exact form. Reading takes the first
// four numbers of any text (missing ones 0), whatever the locale.
class CGRectCoder final : public internal::InPlacePreferenceCoder<petrin::Rect> {
public:
    std::optional<petrin::Rect> decodeInPlace(const platform::foundation::PropertyList* stored) const override;
    internal::StoredValue encode(const std::optional<petrin::Rect>& value) const override;

    static std::string string(const petrin::Rect& rect);
    static petrin::Rect rect(std::string_view text);
};

// The screen's id; reading finds it among the screens attached at that moment.
class NSScreenCoder final : public internal::PreferenceCoder<std::shared_ptr<platform::display::Screen>> {
public:
    std::optional<std::shared_ptr<platform::display::Screen>> decode(const internal::StoredValue& stored) const override;
    internal::StoredValue encode(const std::optional<std::shared_ptr<platform::display::Screen>>& value) const override;
};

}
