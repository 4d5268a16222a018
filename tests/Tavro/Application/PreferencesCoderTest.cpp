#include "Tavro/Application/Preferences.Coder.hpp"

#include "Platform/Display/Screen.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::PropertyList;
using tavro::CGRectCoder;
using tavro::DitherCoder;
using tavro::HotkeyCoder;
using tavro::NSScreenCoder;
using tavro::ScreenSelectionAspectCoder;
using tavro::SizeModeCoder;

internal::StoredValue text(const char* value)
{
    return PropertyList(value);
}

internal::StoredValue integer(std::int64_t value)
{
    return PropertyList(value);
}

TEST(PreferenceCoders, DecodeTheirStoredFormsAndNothingElse)
{
    struct Case {
        const char* name;
        std::function<bool()> holds;
    };
    DitherCoder const dither;
    HotkeyCoder const hotkey;
    ScreenSelectionAspectCoder const aspect;
    CGRectCoder const rect;
    NSScreenCoder const screen;
    SizeModeCoder const sizeMode;
    using media::Dither;
    using Mode = persist::Setting::Resize::Mode;
    using vistrel::ScreenSelectionAspect;
    auto const escapeWithCommand = harkline::KeyboardHotkey(harkline::KeyboardKey(53), harkline::KeyboardModifier(256));

    Case const cases[] = {
        { "size mode fit", [&] { return sizeMode.decode(text("fit")) == Mode::fit; } },
        { "size mode scale", [&] { return sizeMode.decode(text("scale")) == Mode::scale; } },
        { "size mode Fill", [&] { return sizeMode.decode(text("Fill")) == std::nullopt; } },
        { "size mode integer", [&] { return sizeMode.decode(integer(1)) == std::nullopt; } },
        { "size mode encodes fill", [&] { return sizeMode.encode(Mode::fill) == text("fill"); } },
        { "size mode encodes nil", [&] { return sizeMode.encode(std::nullopt) == std::nullopt; } },
        { "dither bayer", [&] { return dither.decode(text("bayer")) == Dither::bayer; } },
        { "dither floydSteinberg", [&] { return dither.decode(text("floydSteinberg")) == Dither::floydSteinberg; } },
        { "dither twoRowSierra", [&] { return dither.decode(text("twoRowSierra")) == Dither::twoRowSierra; } },
        { "dither none", [&] { return dither.decode(text("none")) == std::nullopt; } },
        { "dither sobel", [&] { return dither.decode(text("sobel")) == std::nullopt; } },
        { "dither Bayer", [&] { return dither.decode(text("Bayer")) == std::nullopt; } },
        { "dither integer", [&] { return dither.decode(integer(0)) == std::nullopt; } },
        { "dither absent", [&] { return dither.decode(std::nullopt) == std::nullopt; } },
        { "dither encodes nil as none", [&] { return dither.encode(std::nullopt) == text("none"); } },
        { "dither encodes heckbert", [&] { return dither.encode(Dither::heckbert) == text("heckbert"); } },
        { "hotkey 16777269", [&] { return hotkey.decode(integer(16777269)) == escapeWithCommand; } },
        { "hotkey encodes", [&] { return hotkey.encode(escapeWithCommand) == integer(16777269); } },
        { "hotkey text", [&] { return hotkey.decode(text("16777269")) == std::nullopt; } },
        { "hotkey real", [&] { return hotkey.decode(PropertyList(16777269.0)) == std::nullopt; } },
        { "hotkey encodes nil", [&] { return hotkey.encode(std::nullopt) == std::nullopt; } },
        { "aspect fixed", [&] { return aspect.decode(text("fixed")) == ScreenSelectionAspect::fixed; } },
        { "aspect free", [&] { return aspect.decode(text("free")) == std::nullopt; } },
        { "aspect integer", [&] { return aspect.decode(integer(1)) == std::nullopt; } },
        { "aspect encodes fixed", [&] { return aspect.encode(ScreenSelectionAspect::fixed) == text("fixed"); } },
        { "aspect encodes nil", [&] { return aspect.encode(std::nullopt) == std::nullopt; } },
        { "rect braces", [&] { return rect.decode(text("{{10, 20}, {300, 150}}")) == petrin::Rect { { 10, 20 }, { 300, 150 } }; } },
        { "rect short", [&] { return rect.decode(text("{{1.5,2},{3}}")) == petrin::Rect { { 1.5, 2 }, { 3, 0 } }; } },
        { "rect empty", [&] { return rect.decode(text("")) == petrin::Rect {}; } },
        { "rect signs and exponents", [&] { return rect.decode(text("{{-1e3, +2.5}, {.5, -.25E1}}")) == petrin::Rect { { -1000, 2.5 }, { 0.5, -2.5 } }; } },
        { "rect words between", [&] { return rect.decode(text("x=7 y=-8 w 9 h 10 and 11")) == petrin::Rect { { 7, -8 }, { 9, 10 } }; } },
        { "rect integer", [&] { return rect.decode(integer(5)) == std::nullopt; } },
        { "rect encodes", [&] { return rect.encode(petrin::Rect { { 10, 20 }, { 300, 150.5 } }) == text("{{10, 20}, {300, 150.5}}"); } },
        { "rect encodes nil", [&] { return rect.encode(std::nullopt) == std::nullopt; } },
        { "screen text", [&] { return screen.decode(text("1")) == std::nullopt; } },
        { "screen encodes nil", [&] { return screen.encode(std::nullopt) == std::nullopt; } },
    };
    for (auto const& entry : cases)
        EXPECT_TRUE(entry.holds()) << entry.name;
}

TEST(PreferenceCoders, RectanglesRoundTripExactly)
{
    CGRectCoder const coder;
    petrin::Rect const rects[] = {
        { { 0.1, -3.25 }, { 1e-7, 1e21 } },
        { { 1.0 / 3.0, -0.0 }, { 123456789.125, 5e-324 } },
        { { -1e300, 2 }, { 0, 1.7976931348623157e308 } },
    };
    for (auto const& original : rects) {
        auto const stored = coder.encode(original);
        ASSERT_TRUE(stored);
        SCOPED_TRACE(*stored->string());
        auto const decoded = coder.decode(stored);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->origin.x, original.origin.x);
        EXPECT_EQ(decoded->origin.y, original.origin.y);
        EXPECT_EQ(decoded->size.width, original.size.width);
        EXPECT_EQ(decoded->size.height, original.size.height);
    }
}

TEST(PreferenceCoders, ScreensAreFoundAmongTheAttachedOnes)
{
    using platform::display::FakeScreenSource;
    auto const source = FakeScreenSource::make({
        { "left", { { 0, 0 }, { 1920, 1080 } }, 1.0, 60.0, true },
        { "right", { { 1920, 0 }, { 1280, 1024 } }, 2.0, 60.0, false },
    });
    platform::display::ScreenSource::setCurrent(source);
    NSScreenCoder const coder;
    auto const screens = vistrel::Screen::screens();
    ASSERT_EQ(screens.size(), 2u);
    auto const right = screens[1];
    auto const stored = coder.encode(right);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->integer() ? *stored->integer() : -1, vistrel::Screen::id(right));
    auto const decoded = coder.decode(stored);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(vistrel::Screen::id(*decoded), vistrel::Screen::id(right));

    source->setMonitors({ { "left", { { 0, 0 }, { 1920, 1080 } }, 1.0, 60.0, true } }, false);
    EXPECT_EQ(coder.decode(stored), std::nullopt);
    platform::display::ScreenSource::setCurrent(nullptr);
}

}}
