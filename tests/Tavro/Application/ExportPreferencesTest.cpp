#include "Tavro/Application/Preferences.Export.hpp"

#include "PreferencesTestSupport.hpp"

#include <optional>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using persist::Setting;
using platform::foundation::PropertyList;
using tavro::Preferences;
using PaletteValue = media::Configuration::Palette;

using ExportPreferences = tavro::test::PreferencesTest;

const std::vector<std::string> sizeKeys {
    "Export.Size.Mode",
    "Export.Size.Scale.OnlyHiDPI",
    "Export.Size.Scale",
    "Export.Size.Width",
    "Export.Size.Height",
};

TEST_F(ExportPreferences, EmptyDefaultsReadNoSizeTheDefaultPaletteAndBayerDither)
{
    auto const& group = Preferences::exportGroup();
    EXPECT_EQ(group.size->get(), std::nullopt);
    EXPECT_EQ(group.palette->get(), PaletteValue::defaultInstance());
    EXPECT_EQ(group.palette->get().colorCount, 192);
    EXPECT_EQ(group.palette->get().mode, PaletteValue::Mode::global);
    EXPECT_EQ(group.dither->get(), (Setting::Dither { media::Dither::bayer, 3 }));
}

TEST_F(ExportPreferences, SizeReadsWhateverKeysAreStoredAsAPartialValue)
{
    auto const& size = Preferences::exportGroup().size;
    defaults->set("Export.Size.Scale.OnlyHiDPI", PropertyList(false));
    EXPECT_EQ(size->get(), (Setting::Resize { .onlyHiDPI = false }));

    defaults->set("Export.Size.Mode", PropertyList("scale"));
    defaults->set("Export.Size.Scale", PropertyList(0.5));
    defaults->set("Export.Size.Width", PropertyList(800.0));
    defaults->set("Export.Size.Height", PropertyList(600.0));
    EXPECT_EQ(size->get(), (Setting::Resize { Setting::Resize::Mode::scale, false, 0.5, 800.0, 600.0 }));

    // A mode text the coder does not know leaves only the mode out.
    defaults->set("Export.Size.Mode", PropertyList("Fit"));
    EXPECT_EQ(size->get(), (Setting::Resize { std::nullopt, false, 0.5, 800.0, 600.0 }));
}

TEST_F(ExportPreferences, WritingASizeStoresItsFieldsAndRemovesTheKeysOfItsNilOnes)
{
    auto const& size = Preferences::exportGroup().size;
    for (auto const& key : sizeKeys)
        defaults->set(key, key == "Export.Size.Mode" ? PropertyList("fill") : PropertyList(1.0));

    Setting::Resize const fit { .mode = Setting::Resize::Mode::fit, .width = 640.0 };
    size->set(fit);
    EXPECT_EQ(defaults->object("Export.Size.Mode"), PropertyList("fit"));
    EXPECT_EQ(defaults->doubleValue("Export.Size.Width"), 640.0);
    for (auto const* key : { "Export.Size.Scale.OnlyHiDPI", "Export.Size.Scale", "Export.Size.Height" })
        EXPECT_EQ(defaults->object(key), std::nullopt) << key;
    EXPECT_EQ(size->get(), fit);

    size->set(std::nullopt);
    for (auto const& key : sizeKeys)
        EXPECT_EQ(defaults->object(key), std::nullopt) << key;
    EXPECT_EQ(size->get(), std::nullopt);
}

TEST_F(ExportPreferences, DitherWritesKeepBothKeys)
{
    auto const& dither = Preferences::exportGroup().dither;
    struct Case {
        std::optional<Setting::Dither> written;
        std::string storedAlgorithm;
        Setting::Dither readBack;
    };
    const std::vector<Case> cases {
        { std::nullopt, "none", { std::nullopt, 3 } },
        { Setting::Dither { media::Dither::floydSteinberg, std::nullopt }, "floydSteinberg", { media::Dither::floydSteinberg, 3 } },
        { Setting::Dither { std::nullopt, std::nullopt }, "none", { std::nullopt, 3 } },
        { Setting::Dither { media::Dither::bayer, 5 }, "bayer", { media::Dither::bayer, 5 } },
    };
    for (auto const& c : cases) {
        defaults->set("Export.GIF.BayerScale", PropertyList(std::int64_t(9)));
        dither->set(c.written);
        EXPECT_EQ(defaults->object("Export.GIF.Dither"), PropertyList(c.storedAlgorithm)) << c.storedAlgorithm;
        EXPECT_EQ(defaults->integer("Export.GIF.BayerScale"), c.readBack.bayerScale) << c.storedAlgorithm;
        EXPECT_EQ(dither->get(), c.readBack) << c.storedAlgorithm;
    }
}

TEST_F(ExportPreferences, DitherReadsUnknownOrMistypedAlgorithmsAsNone)
{
    auto const& dither = Preferences::exportGroup().dither;
    for (auto const& stored : { PropertyList("none"), PropertyList("Bayer"), PropertyList(std::int64_t(2)) }) {
        defaults->set("Export.GIF.Dither", stored);
        EXPECT_EQ(dither->get(), (Setting::Dither { std::nullopt, 3 }));
    }
}

TEST_F(ExportPreferences, PaletteStoresItsDefaultsExplicitlyWhenCleared)
{
    auto const& palette = Preferences::exportGroup().palette;
    defaults->set("Export.GIF.Palette.Global", PropertyList(false));
    EXPECT_EQ(palette->get(), PaletteValue::make(192, PaletteValue::Mode::local));

    palette->set(PaletteValue::make(64, PaletteValue::Mode::local));
    EXPECT_EQ(defaults->integer("Export.GIF.ColorCount"), 64);
    EXPECT_EQ(defaults->boolValue("Export.GIF.Palette.Global"), false);

    Preferences::exportGroup().palette->clear();
    EXPECT_EQ(defaults->integer("Export.GIF.ColorCount"), 192);
    EXPECT_EQ(defaults->boolValue("Export.GIF.Palette.Global"), true);
    EXPECT_EQ(palette->get(), PaletteValue::defaultInstance());
}

TEST_F(ExportPreferences, CompositeObserversHearOnlyWritesThroughTheComposite)
{
    auto const& group = Preferences::exportGroup();
    std::vector<std::optional<Setting::Resize>> heard;
    auto const observation = group.size->observe([&](const std::optional<Setting::Resize>& value) { heard.push_back(value); });
    std::vector<std::optional<double>> widths;
    auto const widthObservation = group.sizeWidth->observe([&](const std::optional<double>& value) { widths.push_back(value); });

    group.sizeWidth->set(320.0);
    EXPECT_TRUE(heard.empty());

    Setting::Resize const written { .mode = Setting::Resize::Mode::fit, .width = 640.0 };
    group.size->set(written);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], written);
    EXPECT_EQ(widths, (std::vector<std::optional<double>> { 320.0, 640.0 }));

    // A nil dither is reported as written, although it reads back as a value.
    std::vector<std::optional<Setting::Dither>> dithers;
    auto const ditherObservation = group.dither->observe([&](const std::optional<Setting::Dither>& value) { dithers.push_back(value); });
    group.dither->set(std::nullopt);
    ASSERT_EQ(dithers.size(), 1u);
    EXPECT_EQ(dithers[0], std::nullopt);
    observation->dispose();
    widthObservation->dispose();
    ditherObservation->dispose();
}

}}
