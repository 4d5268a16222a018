#include "Tavro/Tavro/Tavro.Document.Defaults.hpp"

#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/Application/PreferencesTestSupport.hpp"

#include <cmath>
#include <limits>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using Configuration = media::Configuration;

class DocumentDefaultsTest : public test::PreferencesTest { };

TEST_F(DocumentDefaultsTest, EmptyDefaultsGiveNoSizeAndTheGIFDefaults)
{
    auto made = makeExportConfiguration(internal::Preferences::shared());
    EXPECT_EQ(made.size, std::nullopt);
    ASSERT_TRUE(made.gif.has_value());
    auto const& gif = *made.gif;
    EXPECT_EQ(gif.speedMultiplier, 1.0);
    EXPECT_EQ(gif.repeatCount, -1);
    EXPECT_EQ(gif.repeatPause, 1.0);
    EXPECT_EQ(gif.palette, (Configuration::Palette::make(192, Configuration::Palette::Mode::global)));
    EXPECT_EQ(gif.dither, media::Dither::bayer);
    EXPECT_EQ(gif.bayerScale, 3);
}

TEST_F(DocumentDefaultsTest, TheSettingsAreReadWhenMade)
{
    auto const& group = Preferences::exportGroup();
    group.sizeScale->set(0.5);
    group.repeatPause->set(2.5);
    group.paletteColorCount->set(64);
    group.paletteIsGlobal->set(false);
    group.ditherAlgorithm->set(media::Dither::sierraLite);
    group.ditherBayerScale->set(5);
    group.speedMultiplier->set(3.0);
    auto made = makeExportConfiguration(internal::Preferences::shared());
    ASSERT_TRUE(made.size.has_value());
    EXPECT_EQ(made.size->scale, 0.5);
    auto const& gif = *made.gif;
    EXPECT_EQ(gif.repeatPause, 2.5);
    EXPECT_EQ(gif.palette, (Configuration::Palette::make(64, Configuration::Palette::Mode::local)));
    EXPECT_EQ(gif.dither, media::Dither::sierraLite);
    EXPECT_EQ(gif.bayerScale, 5);
    // The preferred speed changes the composition, never the GIF settings.
    EXPECT_EQ(gif.speedMultiplier, 1.0);

    group.repeatPause->set(0.0);
    EXPECT_EQ(made.gif->repeatPause, 2.5);
}

TEST_F(DocumentDefaultsTest, NoDitheringLeavesTheDitherOut)
{
    defaults->set("Export.GIF.Dither", platform::foundation::PropertyList(std::string("none")));
    auto gif = makeGIFConfiguration(internal::Preferences::shared());
    EXPECT_EQ(gif.dither, std::nullopt);
    EXPECT_EQ(gif.bayerScale, 3);
}

TEST_F(DocumentDefaultsTest, RepeatCountsBecomeWholeNumbers)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    struct Case {
        double stored;
        std::int64_t expected;
    };
    for (auto const& test : { Case { infinity, -1 }, Case { 3.0, 3 }, Case { 2.9, 2 }, Case { 0.0, 0 }, Case { -2.5, -2 },
             Case { std::nan(""), -1 }, Case { -infinity, -1 }, Case { 1e300, largest }, Case { 0x1p63, largest },
             Case { 0x1p62, std::int64_t(1) << 62 }, Case { -1e300, lowest } })
        EXPECT_EQ(repeatCount(test.stored), test.expected) << test.stored;
}

// Whatever count is stored, the GIF settings an export takes hold one its loop field
// can carry; the stored value itself is left alone.
TEST_F(DocumentDefaultsTest, RepeatCountsReachTheGIFWithinItsRange)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double stored;
        std::int64_t expected;
    };
    for (auto const& test : { Case { -1, -1 }, Case { 0, 0 }, Case { 1, 1 }, Case { 65535, 65535 }, Case { 65536, 65535 },
             Case { 70000, 65535 }, Case { 1e12, 65535 }, Case { 1e300, 65535 }, Case { infinity, -1 }, Case { -2, -1 },
             Case { -1e300, -1 } }) {
        Preferences::exportGroup().repeatCount->set(test.stored);
        EXPECT_EQ(makeGIFConfiguration(internal::Preferences::shared()).repeatCount, test.expected) << test.stored;
        EXPECT_EQ(Preferences::exportGroup().repeatCount->get(), test.stored);
        auto stored = media::Configuration::GIF {};
        stored.repeatCount = repeatCount(test.stored);
        EXPECT_EQ(sanitizedGIFConfiguration(stored, "a package").repeatCount, test.expected) << test.stored;
    }
}

}}
}
