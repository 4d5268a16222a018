#include "Media/Configuration.hpp"
#include "Media/Dither.hpp"

#include "Platform/Foundation/PropertyListDecoder.hpp"
#include "Platform/Foundation/PropertyListEncoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace { namespace TAVRO_TEST_FILE {

using media::Configuration;
using media::Dither;
using platform::foundation::DecodingError;
using platform::foundation::PropertyList;
using platform::foundation::PropertyListDecoder;
using platform::foundation::PropertyListEncoder;

template<typename T>
PropertyList encoded(const T& value)
{
    return PropertyListEncoder().encodeToValue(value);
}

template<typename T>
T decoded(const PropertyList& value)
{
    return PropertyListDecoder().decodeFromValue<T>(value);
}

TEST(ConfigurationSize, FromGraphicsSizeTruncatesTowardZero)
{
    EXPECT_EQ(Configuration::Size::make(platform::graphics::Size { 99.9, 480.0 }), Configuration::Size::make(99, 480));
    EXPECT_EQ(Configuration::Size::make(platform::graphics::Size { -0.5, 1.99 }), Configuration::Size::make(0, 1));
    EXPECT_EQ(Configuration::Size::make(3, 4).graphicsSize(), (platform::graphics::Size { 3.0, 4.0 }));
}

TEST(ConfigurationPalette, AbsentArgumentsTakeTheDefault)
{
    EXPECT_EQ(Configuration::Palette::defaultInstance(), (Configuration::Palette { 192, Configuration::Palette::Mode::global }));
    EXPECT_EQ(Configuration::Palette::make(std::nullopt, Configuration::Palette::Mode::local),
        (Configuration::Palette { 192, Configuration::Palette::Mode::local }));
    EXPECT_EQ(Configuration::Palette::make(64, std::nullopt), (Configuration::Palette { 64, Configuration::Palette::Mode::global }));
    EXPECT_TRUE(Configuration::Palette::isGlobal(Configuration::Palette::Mode::global));
    EXPECT_FALSE(Configuration::Palette::isLocal(Configuration::Palette::Mode::global));
    EXPECT_TRUE(Configuration::Palette::isLocal(Configuration::Palette::Mode::local));
    ASSERT_EQ(Configuration::Palette::allModes.size(), 2u);
    EXPECT_EQ(Configuration::Palette::allModes[0], Configuration::Palette::Mode::global);
}

TEST(ConfigurationGIF, DefaultsOfTheOptionalArguments)
{
    auto gif = Configuration::GIF::make(std::nullopt, std::nullopt, 0.5, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(gif.speedMultiplier, 1.0);
    EXPECT_EQ(gif.repeatCount, -1);
    EXPECT_EQ(gif.repeatPause, 0.5);
    EXPECT_EQ(gif.palette, Configuration::Palette::defaultInstance());
    EXPECT_FALSE(gif.dither.has_value());
    EXPECT_EQ(gif.bayerScale, 3);
    auto dithered = Configuration::GIF::make(2.0, 0, 0, std::nullopt, Dither::sierraLite, 5);
    EXPECT_EQ(dithered.dither, Dither::sierraLite);
}

TEST(ConfigurationGIF, EqualityComparesEveryFieldAndNaNEqualsNothing)
{
    auto base = Configuration::GIF::make(std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt);
    auto dithered = base;
    dithered.dither = Dither::bayer;
    EXPECT_NE(base, dithered);
    auto same = base;
    EXPECT_EQ(base, same);
    auto notANumber = base;
    notANumber.speedMultiplier = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(notANumber, notANumber);
}

TEST(ConfigurationGIF, RoundTripWithoutDitherWritesNoDitherKey)
{
    auto gif = Configuration::GIF::make(1.5, 3, 0.25, Configuration::Palette { 64, Configuration::Palette::Mode::local }, std::nullopt, 4);
    auto value = encoded(gif);
    ASSERT_NE(value.dictionary(), nullptr);
    EXPECT_FALSE(value.dictionary()->contains("dither"));
    // Keys are the field names, in field order.
    EXPECT_EQ(value.dictionary()->keys(), (std::vector<std::string> { "speedMultiplier", "repeatCount", "repeatPause", "palette", "bayerScale" }));
    auto back = decoded<Configuration::GIF>(value);
    EXPECT_EQ(back, gif);
    EXPECT_FALSE(back.dither.has_value());
}

TEST(ConfigurationGIF, RoundTripWithDitherStoresItsStoredName)
{
    auto gif = Configuration::GIF::make(std::nullopt, std::nullopt, 1, std::nullopt, Dither::floydSteinberg, std::nullopt);
    auto value = encoded(gif);
    EXPECT_EQ(*value.dictionary()->find("dither")->string(), "floydSteinberg");
    EXPECT_EQ(*value.dictionary()->find("palette")->dictionary()->find("mode")->string(), "global");
    EXPECT_EQ(decoded<Configuration::GIF>(value), gif);
}

TEST(ConfigurationGIF, DecodingFailures)
{
    auto good = encoded(Configuration::GIF::make(std::nullopt, std::nullopt, 1, std::nullopt, Dither::bayer, std::nullopt));
    struct Case {
        const char* name;
        std::function<void(PropertyList::Dictionary&)> change;
        DecodingError::Kind kind;
    };
    std::vector<Case> cases {
        { "missing bayerScale", [](auto& d) { d.erase("bayerScale"); }, DecodingError::Kind::keyNotFound },
        { "FFmpeg dither name", [](auto& d) { d.set("dither", PropertyList(std::string("floyd_steinberg"))); }, DecodingError::Kind::dataCorrupted },
        { "capitalised stored name", [](auto& d) { d.set("dither", PropertyList(std::string("Bayer"))); }, DecodingError::Kind::dataCorrupted },
        { "repeatCount of wrong type", [](auto& d) { d.set("repeatCount", PropertyList(std::string("1"))); }, DecodingError::Kind::typeMismatch },
    };
    for (const auto& testCase : cases) {
        auto dictionary = *good.dictionary();
        testCase.change(dictionary);
        try {
            decoded<Configuration::GIF>(PropertyList(dictionary));
            ADD_FAILURE() << testCase.name << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), testCase.kind) << testCase.name;
        }
    }
}

TEST(ConfigurationGIF, RepeatCountAndPauseEdgeValuesSurviveCoding)
{
    for (std::int64_t repeatCount : { std::int64_t(-1), std::int64_t(0), std::int64_t(1), std::int64_t(65535) }) {
        for (double pause : { 0.0, 0.005, 0.015, 2.5 }) {
            auto gif = Configuration::GIF::make(std::nullopt, repeatCount, pause, std::nullopt, std::nullopt, std::nullopt);
            EXPECT_EQ(decoded<Configuration::GIF>(encoded(gif)), gif) << repeatCount << " " << pause;
        }
    }
}

TEST(ConfigurationPixelAndSize, CodeWithFieldNamesAndFFmpegNumbers)
{
    auto pixel = Configuration::Pixel::make(avwrap::PixelFormat(AV_PIX_FMT_RGB24));
    auto value = encoded(pixel);
    EXPECT_EQ(*value.dictionary()->find("format")->integer(), AV_PIX_FMT_RGB24);
    EXPECT_EQ(decoded<Configuration::Pixel>(value), pixel);
    // Any raw number decodes.
    EXPECT_EQ(decoded<Configuration::Pixel>(PropertyList(PropertyList::Dictionary { { std::string("format"), PropertyList(std::int64_t(9999)) } })).format.rawValue, 9999);
    auto size = Configuration::Size::make(480, 270);
    auto sizeValue = encoded(size);
    EXPECT_EQ(*sizeValue.dictionary()->find("width")->integer(), 480);
    EXPECT_EQ(decoded<Configuration::Size>(sizeValue), size);
    auto palette = Configuration::Palette { 32, Configuration::Palette::Mode::local };
    EXPECT_EQ(decoded<Configuration::Palette>(encoded(palette)), palette);
}

TEST(Dither, StoredAndFFmpegNames)
{
    struct Row {
        Dither dither;
        const char* stored;
        const char* ffmpeg;
    };
    std::vector<Row> rows {
        { Dither::bayer, "bayer", "bayer" },
        { Dither::floydSteinberg, "floydSteinberg", "floyd_steinberg" },
        { Dither::heckbert, "heckbert", "heckbert" },
        { Dither::sierraLite, "sierraLite", "sierra2_4a" },
        { Dither::twoRowSierra, "twoRowSierra", "sierra2" },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(media::rawValue(row.dither), row.stored);
        EXPECT_EQ(media::native(row.dither), row.ffmpeg);
        EXPECT_EQ(media::ditherFromRawValue(row.stored), row.dither);
    }
    EXPECT_FALSE(media::ditherFromRawValue("sierra2").has_value());
    EXPECT_FALSE(media::ditherFromRawValue("Bayer").has_value());
}

}}
