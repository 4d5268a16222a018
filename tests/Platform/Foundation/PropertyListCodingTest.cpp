#include "Platform/Foundation/PropertyListDecoder.hpp"
#include "Platform/Foundation/PropertyListEncoder.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::foundation;

enum class Mode { global, local };

struct Palette {
    int colorCount = 192;
    Mode mode = Mode::global;

    bool operator==(const Palette&) const = default;

    void encode(Encoder& encoder) const
    {
        auto& keyed = encoder.keyed();
        keyed.encode("colorCount", colorCount);
        keyed.encode("mode", mode);
    }
    static Palette decode(Decoder& decoder)
    {
        auto& keyed = decoder.keyed();
        return { keyed.decode<int>("colorCount"), keyed.decode<Mode>("mode") };
    }
};

struct Settings {
    double speedMultiplier = 1;
    std::int32_t repeatCount = -1;
    Palette palette;
    std::optional<std::string> dither;
    std::vector<std::int64_t> marks;
    bool enabled = false;
    PropertyList::Date created;
    PropertyList::Data blob;

    bool operator==(const Settings&) const = default;

    void encode(Encoder& encoder) const
    {
        auto& keyed = encoder.keyed();
        keyed.encode("speedMultiplier", speedMultiplier);
        keyed.encode("repeatCount", repeatCount);
        keyed.encode("palette", palette);
        keyed.encodeIfPresent("dither", dither);
        keyed.encode("marks", marks);
        keyed.encode("enabled", enabled);
        keyed.encode("created", created);
        keyed.encode("blob", blob);
    }
    static Settings decode(Decoder& decoder)
    {
        auto& keyed = decoder.keyed();
        Settings settings;
        settings.speedMultiplier = keyed.decode<double>("speedMultiplier");
        settings.repeatCount = keyed.decode<std::int32_t>("repeatCount");
        settings.palette = keyed.decode<Palette>("palette");
        settings.dither = keyed.decodeIfPresent<std::string>("dither");
        settings.marks = keyed.decode<std::vector<std::int64_t>>("marks");
        settings.enabled = keyed.decode<bool>("enabled");
        settings.created = keyed.decode<PropertyList::Date>("created");
        settings.blob = keyed.decode<PropertyList::Data>("blob");
        return settings;
    }
};

Settings sampleSettings()
{
    Settings settings;
    settings.speedMultiplier = 2.5;
    settings.repeatCount = 3;
    settings.palette = { 64, Mode::local };
    settings.dither = "bayer";
    settings.marks = { 1, -2, 300000 };
    settings.enabled = true;
    settings.created = PropertyList::Date::fromUnixTime(1700000000);
    settings.blob = { 0, 1, 2, 255 };
    return settings;
}

}}

// A type defined elsewhere takes part through a specialisation: its raw value alone.
template<>
struct platform::foundation::Coding<TAVRO_TEST_FILE::Mode> {
    using Mode = TAVRO_TEST_FILE::Mode;

    static void encode(Encoder& encoder, Mode mode) { encoder.encode(mode == Mode::global ? "global" : "local"); }
    static Mode decode(Decoder& decoder)
    {
        auto text = decoder.decode<std::string>();
        if (text == "global")
            return Mode::global;
        if (text == "local")
            return Mode::local;
        throw DecodingError::dataCorrupted(decoder.codingPath(), "Cannot initialize Mode from invalid String value " + text);
    }
};

namespace { namespace TAVRO_TEST_FILE {

TEST(PropertyListCoding, RecordsRoundTripInBothFormsWithKeysInFieldOrder)
{
    for (auto format : { PropertyListEncoder::Format::binary, PropertyListEncoder::Format::xml }) {
        PropertyListEncoder encoder;
        encoder.outputFormat = format;
        auto data = encoder.encode(sampleSettings());
        EXPECT_EQ(PropertyListDecoder().decode<Settings>(data), sampleSettings());
    }
    auto value = PropertyListEncoder().encodeToValue(sampleSettings());
    EXPECT_EQ(value.dictionary()->keys(),
        (std::vector<std::string> { "speedMultiplier", "repeatCount", "palette", "dither", "marks", "enabled", "created", "blob" }));
    EXPECT_EQ(*value.dictionary()->find("palette"), PropertyList(PropertyList::Dictionary { { "colorCount", 64 }, { "mode", "local" } }));
}

TEST(PropertyListCoding, AnAbsentOptionalLeavesItsKeyOutAndDecodesAbsent)
{
    auto settings = sampleSettings();
    settings.dither.reset();
    auto value = PropertyListEncoder().encodeToValue(settings);
    EXPECT_FALSE(value.dictionary()->contains("dither"));
    EXPECT_EQ(PropertyListDecoder().decodeFromValue<Settings>(value), settings);
}

TEST(PropertyListCoding, SingleValuesAndListsAtTheTop)
{
    EXPECT_EQ(PropertyListEncoder().encodeToValue(Mode::local), PropertyList("local"));
    EXPECT_EQ(PropertyListDecoder().decodeFromValue<Mode>(PropertyList("global")), Mode::global);
    std::vector<Palette> palettes = { { 16, Mode::global }, { 32, Mode::local } };
    auto data = PropertyListEncoder().encode(palettes);
    EXPECT_EQ(PropertyListDecoder().decode<std::vector<Palette>>(data), palettes);
}

TEST(PropertyListCoding, NumbersFollowThePropertyListTypeRules)
{
    // An integral real reads as an integer, an integer as a double.
    PropertyList palette(PropertyList::Dictionary { { "colorCount", 64.0 }, { "mode", "local" } });
    EXPECT_EQ(PropertyListDecoder().decodeFromValue<Palette>(palette).colorCount, 64);
    EXPECT_EQ(PropertyListDecoder().decodeFromValue<double>(PropertyList(3)), 3.0);
}

TEST(PropertyListCoding, DecodeErrorsNameTheirKindAndPath)
{
    auto valid = PropertyListEncoder().encodeToValue(sampleSettings());
    auto changed = [&](const std::function<void(PropertyList::Dictionary&)>& change) {
        auto copy = valid;
        change(*copy.dictionary());
        return copy;
    };
    auto inPalette = [&](const std::function<void(PropertyList::Dictionary&)>& change) {
        return changed([&](PropertyList::Dictionary& root) { change(*root.find("palette")->dictionary()); });
    };

    struct Case {
        const char* name;
        PropertyList document;
        DecodingError::Kind kind;
        CodingPath path;
    };
    const Case cases[] = {
        { "missing key", changed([](auto& root) { root.erase("repeatCount"); }), DecodingError::Kind::keyNotFound, {} },
        { "missing nested key", inPalette([](auto& palette) { palette.erase("mode"); }), DecodingError::Kind::keyNotFound, { "palette" } },
        { "text for a number", changed([](auto& root) { root.set("speedMultiplier", "fast"); }), DecodingError::Kind::typeMismatch,
            { "speedMultiplier" } },
        { "number for a Boolean", changed([](auto& root) { root.set("enabled", 1); }), DecodingError::Kind::typeMismatch, { "enabled" } },
        { "number for a record", changed([](auto& root) { root.set("palette", 3); }), DecodingError::Kind::typeMismatch, { "palette" } },
        { "text in a number list", changed([](auto& root) { root.set("marks", PropertyList::Array { 1, "x" }); }),
            DecodingError::Kind::typeMismatch, { "marks", "Index 1" } },
        { "unknown raw value", inPalette([](auto& palette) { palette.set("mode", "Local"); }), DecodingError::Kind::dataCorrupted,
            { "palette", "mode" } },
        { "out of range for 32 bits", changed([](auto& root) { root.set("repeatCount", std::int64_t(1) << 40); }),
            DecodingError::Kind::dataCorrupted, { "repeatCount" } },
        { "fractional integer", changed([](auto& root) { root.set("repeatCount", 1.5); }), DecodingError::Kind::dataCorrupted,
            { "repeatCount" } },
        { "not a record at all", PropertyList::Array(), DecodingError::Kind::typeMismatch, {} },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            PropertyListDecoder().decodeFromValue<Settings>(test.document);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), test.kind) << error.description();
            EXPECT_EQ(error.codingPath(), test.path) << error.description();
        }
    }
}

TEST(PropertyListCoding, ReportsAKeyNotFoundInWords)
{
    try {
        PropertyListDecoder().decodeFromValue<Palette>(PropertyList(PropertyList::Dictionary { { "mode", "local" } }));
        FAIL();
    } catch (const sturdel::Error& error) {
        EXPECT_EQ(error.description(), "keyNotFound at <root>: No value associated with key \"colorCount\".");
    }
}

}}
