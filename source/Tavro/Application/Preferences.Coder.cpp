#include "Tavro/Application/Preferences.Coder.hpp"

#include "Platform/Display/Screen.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <charconv>
#include <cstdlib>

namespace tavro {

using platform::foundation::PropertyList;

namespace {

// Read in place: decoding runs on every read of a coded setting.
std::optional<std::string_view> text(const PropertyList* stored)
{
    if (!stored || !stored->string())
        return std::nullopt;
    return std::string_view(*stored->string());
}

// Integers only: a real or a Boolean is another stored type here.
std::optional<std::int64_t> integer(const PropertyList* stored)
{
    if (!stored || !stored->integer())
        return std::nullopt;
    return *stored->integer();
}

std::string shortest(double value)
{
    char buffer[64];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool startsNumber(std::string_view text, std::size_t index)
{
    auto digitAt = [&](std::size_t position) { return position < text.size() && text[position] >= '0' && text[position] <= '9'; };
    auto const character = text[index];
    if (digitAt(index))
        return true;
    if (character == '.')
        return digitAt(index + 1);
    if (character == '-' || character == '+')
        return digitAt(index + 1) || (index + 1 < text.size() && text[index + 1] == '.' && digitAt(index + 2));
    return false;
}

}

std::optional<persist::Setting::Resize::Mode> SizeModeCoder::decodeInPlace(const PropertyList* stored) const
{
    auto const name = text(stored);
    if (!name)
        return std::nullopt;
    return persist::resizeModeFromRawValue(*name);
}

internal::StoredValue SizeModeCoder::encode(const std::optional<persist::Setting::Resize::Mode>& value) const
{
    if (!value)
        return std::nullopt;
    return PropertyList(std::string(persist::rawValue(*value)));
}

std::optional<media::Dither> DitherCoder::decodeInPlace(const PropertyList* stored) const
{
    auto const name = text(stored);
    if (!name || *name == "none")
        return std::nullopt;
    return media::ditherFromRawValue(*name);
}

internal::StoredValue DitherCoder::encode(const std::optional<media::Dither>& value) const
{
    if (!value)
        return PropertyList("none");
    return PropertyList(std::string(media::rawValue(*value)));
}

std::optional<harkline::KeyboardHotkey> HotkeyCoder::decodeInPlace(const PropertyList* stored) const
{
    auto const raw = integer(stored);
    if (!raw)
        return std::nullopt;
    return harkline::KeyboardHotkey(*raw);
}

internal::StoredValue HotkeyCoder::encode(const std::optional<harkline::KeyboardHotkey>& value) const
{
    if (!value)
        return std::nullopt;
    return PropertyList(value->rawValue());
}

std::optional<vistrel::ScreenSelectionAspect> ScreenSelectionAspectCoder::decodeInPlace(const PropertyList* stored) const
{
    if (text(stored) == "fixed")
        return vistrel::ScreenSelectionAspect::fixed;
    return std::nullopt;
}

internal::StoredValue ScreenSelectionAspectCoder::encode(const std::optional<vistrel::ScreenSelectionAspect>& value) const
{
    if (!value)
        return std::nullopt;
    return PropertyList("fixed");
}

std::string CGRectCoder::string(const petrin::Rect& rect)
{
    return "{{" + shortest(rect.origin.x) + ", " + shortest(rect.origin.y) + "}, {" + shortest(rect.size.width) + ", "
        + shortest(rect.size.height) + "}}";
}

petrin::Rect CGRectCoder::rect(std::string_view text)
{
    double numbers[4] = {};
    std::size_t found = 0;
    std::size_t index = 0;
    while (found < 4 && index < text.size()) {
        if (!startsNumber(text, index)) {
            ++index;
            continue;
        }
        // from_chars takes no leading '+' and is independent of the locale.
        std::size_t const start = text[index] == '+' ? index + 1 : index;
        double value = 0;
        auto const result = std::from_chars(text.data() + start, text.data() + text.size(), value);
        if (result.ec == std::errc::result_out_of_range) {
            // Too large or too small for a double: the nearest a double can hold.
            value = std::strtod(std::string(text.substr(start, result.ptr - (text.data() + start))).c_str(), nullptr);
        } else if (result.ec != std::errc()) {
            ++index;
            continue;
        }
        numbers[found++] = value;
        index = static_cast<std::size_t>(result.ptr - text.data());
    }
    return petrin::Rect { { numbers[0], numbers[1] }, { numbers[2], numbers[3] } };
}

std::optional<petrin::Rect> CGRectCoder::decodeInPlace(const PropertyList* stored) const
{
    auto const value = text(stored);
    if (!value)
        return std::nullopt;
    return rect(*value);
}

internal::StoredValue CGRectCoder::encode(const std::optional<petrin::Rect>& value) const
{
    if (!value)
        return std::nullopt;
    return PropertyList(string(*value));
}

std::optional<std::shared_ptr<platform::display::Screen>> NSScreenCoder::decode(const internal::StoredValue& stored) const
{
    auto const id = integer(stored ? &*stored : nullptr);
    if (!id)
        return std::nullopt;
    auto screen = vistrel::Screen::with(*id);
    if (!screen)
        return std::nullopt;
    return screen;
}

internal::StoredValue NSScreenCoder::encode(const std::optional<std::shared_ptr<platform::display::Screen>>& value) const
{
    if (!value || !*value)
        return std::nullopt;
    return PropertyList(vistrel::Screen::id(*value));
}

}
