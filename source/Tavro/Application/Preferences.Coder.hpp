#pragma once

#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Internal/Preference.hpp"
#include "Media/Dither.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Vistrel/Screen/Screen.Selection.Aspect.hpp"

#include <memory>
#include <string>

namespace platform::display {
class Screen;
}

// The stored forms of the settings that are not property-list values themselves.
// Every coder reads a stored value of another type than its own as absent. No state;
// any thread.
namespace tavro {

// "none" for no dithering (so that choosing none survives the "bayer" initial value),
// else the algorithm's name.
class DitherCoder final : public internal::PreferenceCoder<media::Dither> {
public:
    std::optional<media::Dither> decode(const internal::StoredValue& stored) const override;
    internal::StoredValue encode(const std::optional<media::Dither>& value) const override;
};

// The integer key | modifier << 16.
class HotkeyCoder final : public internal::PreferenceCoder<harkline::KeyboardHotkey> {
public:
    std::optional<harkline::KeyboardHotkey> decode(const internal::StoredValue& stored) const override;
    internal::StoredValue encode(const std::optional<harkline::KeyboardHotkey>& value) const override;
};

// "fixed"; a free aspect is no value.
class ScreenSelectionAspectCoder final : public internal::PreferenceCoder<vistrel::ScreenSelectionAspect> {
public:
    std::optional<vistrel::ScreenSelectionAspect> decode(const internal::StoredValue& stored) const override;
    internal::StoredValue encode(const std::optional<vistrel::ScreenSelectionAspect>& value) const override;
};

// "{{x, y}, {w, h}}", each number in its shortest exact form. Reading takes the first
// four numbers of any text (missing ones 0), whatever the locale.
class CGRectCoder final : public internal::PreferenceCoder<petrin::Rect> {
public:
    std::optional<petrin::Rect> decode(const internal::StoredValue& stored) const override;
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
