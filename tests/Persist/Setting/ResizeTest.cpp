#include "Persist/Setting/Setting.hpp"
#include "Platform/Foundation/PropertyListDecoder.hpp"
#include "Platform/Foundation/PropertyListEncoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist;
using platform::foundation::DecodingError;
using platform::foundation::PropertyList;
using platform::foundation::PropertyListDecoder;
using platform::foundation::PropertyListEncoder;
using Mode = Setting::Resize::Mode;
using Layout = Setting::Resize::Layout;

Layout layout(double width, double height, double x, double y, double boundsWidth, double boundsHeight)
{
    return Layout { { width, height }, petrin::Rect::make(x, y, boundsWidth, boundsHeight) };
}

TEST(ResizeTest, LayoutTable)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Setting::Resize resize;
        petrin::Size source;
        std::optional<double> density;
        std::optional<Layout> expected;
    };
    const Case cases[] = {
        { "only high density, density 1", { Mode::fit, true, {}, 400, {} }, { 800, 600 }, 1.0, std::nullopt },
        { "only high density, density 2", { Mode::fit, true, {}, 400, {} }, { 800, 600 }, 2.0, layout(400, 300, 0, 0, 400, 300) },
        { "only high density, no density", { Mode::fit, true, {}, 400, {} }, { 800, 600 }, std::nullopt, layout(400, 300, 0, 0, 400, 300) },
        { "no mode", { {}, {}, 0.5, 400, 300 }, { 800, 600 }, {}, std::nullopt },
        { "fit with a mode only", { Mode::fit }, { 800, 600 }, {}, std::nullopt },
        { "fill with a mode only", { Mode::fill }, { 800, 600 }, {}, std::nullopt },
        { "scale with a mode only", { Mode::scale }, { 800, 600 }, {}, std::nullopt },
        { "fit to a width", { Mode::fit, {}, {}, 400, {} }, { 800, 600 }, {}, layout(400, 300, 0, 0, 400, 300) },
        { "fit enlarges", { Mode::fit, {}, {}, 1000, 1000 }, { 800, 600 }, {}, layout(1000, 750, 0, 0, 1000, 750) },
        { "fill crops", { Mode::fill, {}, {}, 300, 300 }, { 800, 600 }, {}, layout(300, 300, -50, 0, 400, 300) },
        { "fill with a width is fit", { Mode::fill, {}, {}, 400, {} }, { 800, 600 }, {}, layout(400, 300, 0, 0, 400, 300) },
        { "scale is not rounded", { Mode::scale, {}, 0.5, {}, {} }, { 801, 601 }, {}, layout(400.5, 300.5, 0, 0, 400.5, 300.5) },
        { "scale 1 keeps the source", { Mode::scale, {}, 1.0, {}, {} }, { 800, 600 }, {}, std::nullopt },
        { "scale without a scale", { Mode::scale, {}, {}, 400, 300 }, { 800, 600 }, {}, std::nullopt },
        { "fit box equal to the source", { Mode::fit, {}, {}, 800, 600 }, { 800, 600 }, {}, std::nullopt },
        { "zero source side", { Mode::fit, {}, {}, 400, {} }, { 0, 600 }, {}, std::nullopt },
        { "negative source side", { Mode::scale, {}, 0.5, {}, {} }, { 800, -600 }, {}, std::nullopt },
        { "NaN source side", { Mode::fit, {}, {}, 400, {} }, { nan, 600 }, {}, std::nullopt },
        { "zero width", { Mode::fit, {}, {}, 0, {} }, { 800, 600 }, {}, std::nullopt },
        { "negative height", { Mode::fill, {}, {}, 300, -300 }, { 800, 600 }, {}, std::nullopt },
        { "NaN scale", { Mode::scale, {}, nan, {}, {} }, { 800, 600 }, {}, std::nullopt },
        { "infinite width", { Mode::fit, {}, {}, infinity, {} }, { 800, 600 }, {}, std::nullopt },
        { "zero scale", { Mode::scale, {}, 0.0, {}, {} }, { 800, 600 }, {}, std::nullopt },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto got = row.resize.layout(row.source, row.density);
        ASSERT_EQ(got.has_value(), row.expected.has_value());
        if (got) {
            EXPECT_EQ(got->canvas, row.expected->canvas);
            EXPECT_EQ(got->bounds, row.expected->bounds);
        }
    }
}

TEST(ResizeTest, CodingWritesOnlyTheSetKeysInOrderAndRefusesUnknownModes)
{
    auto written = PropertyListEncoder().encodeToValue(Setting::Resize { Mode::fill, {}, {}, 320, {} });
    ASSERT_TRUE(written.dictionary());
    EXPECT_EQ(written.dictionary()->keys(), (std::vector<std::string> { "mode", "width" }));
    EXPECT_EQ(*written.dictionary()->find("mode"), PropertyList("fill"));

    Setting::Resize full { Mode::scale, false, 0.5, 640, 480 };
    auto all = PropertyListEncoder().encodeToValue(full);
    EXPECT_EQ(all.dictionary()->keys(), (std::vector<std::string> { "mode", "onlyHiDPI", "scale", "width", "height" }));
    EXPECT_EQ(PropertyListDecoder().decodeFromValue<Setting::Resize>(all), full);
    EXPECT_EQ(PropertyListDecoder().decodeFromValue<Setting::Resize>(PropertyList(PropertyList::Dictionary {})), Setting::Resize {});

    struct Case {
        const char* name;
        PropertyList::Dictionary stored;
        DecodingError::Kind kind;
    };
    const Case cases[] = {
        { "unknown mode", { { "mode", "stretch" } }, DecodingError::Kind::dataCorrupted },
        { "mode as a number", { { "mode", 1 } }, DecodingError::Kind::typeMismatch },
        { "width as text", { { "width", "320" } }, DecodingError::Kind::typeMismatch },
        { "onlyHiDPI as text", { { "onlyHiDPI", "yes" } }, DecodingError::Kind::typeMismatch },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            PropertyListDecoder().decodeFromValue<Setting::Resize>(PropertyList(row.stored));
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), row.kind);
        }
    }
}

TEST(ResizeTest, DitherSettingsCompareBothFields)
{
    Setting::Dither bayer { media::Dither::bayer, 3 };
    EXPECT_EQ(bayer, (Setting::Dither { media::Dither::bayer, 3 }));
    EXPECT_NE(bayer, (Setting::Dither { media::Dither::bayer, 2 }));
    EXPECT_NE(bayer, (Setting::Dither { media::Dither::heckbert, 3 }));
    EXPECT_NE(Setting::Dither {}, (Setting::Dither { std::nullopt, 3 }));
}

}}
