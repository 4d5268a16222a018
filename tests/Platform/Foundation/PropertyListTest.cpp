#include "Platform/Foundation/KeyedCodingError.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "PropertyListTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::foundation;
using Format = PropertyListSerialization::Format;

PropertyList::Data bytes(std::string_view text)
{
    return PropertyList::Data(text.begin(), text.end());
}

// Every kind, nested, with the values whose encoding has edges: integer sizes, the
// 15-element length marker, non-ASCII and non-BMP text, empty containers.
PropertyList sample()
{
    PropertyList::Data allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.push_back(static_cast<std::uint8_t>(i));
    PropertyList::Array many;
    for (int i = 0; i < 20; ++i)
        many.emplace_back(i);

    PropertyList::Dictionary inner { { "flag", true }, { "off", false } };
    PropertyList::Dictionary deeper { { "list", PropertyList::Array { true, false } } };
    PropertyList::Dictionary level { { "deeper", deeper } };

    PropertyList::Dictionary root;
    root.set("bool", true);
    root.set("false", false);
    root.set("zero", 0);
    root.set("small", 200);
    root.set("medium", 65535);
    root.set("large", std::int64_t(4294967296));
    root.set("max", std::numeric_limits<std::int64_t>::max());
    root.set("min", std::numeric_limits<std::int64_t>::min());
    root.set("negative", -1);
    root.set("real", 3.25);
    root.set("tiny", 5e-324);
    root.set("infinity", std::numeric_limits<double>::infinity());
    root.set("negativeInfinity", -std::numeric_limits<double>::infinity());
    root.set("ascii", "hello <&> world, a longer text");
    root.set("unicode", "Gr\u00fc\u00dfe \U0001F3AC \u65e5\u672c");
    root.set("empty", "");
    root.set("data", allBytes);
    root.set("emptyData", PropertyList::Data());
    root.set("date", PropertyList::Date::fromUnixTime(1709210096)); // 2024-02-29T12:34:56Z
    root.set("array", PropertyList::Array { 1, "two", 3.5, PropertyList::Array(), PropertyList::Dictionary(), inner });
    root.set("nested", PropertyList::Dictionary { { "level", level } });
    root.set("many", many);
    return root;
}

// The same document as Python writes it.
const std::string pythonScript = propertylisttest::pythonSame + R"PY(
import datetime, plistlib, sys

expected = {
    "bool": True, "false": False, "zero": 0, "small": 200, "medium": 65535, "large": 4294967296,
    "max": 9223372036854775807, "min": -9223372036854775808, "negative": -1,
    "real": 3.25, "tiny": 5e-324, "infinity": float("inf"), "negativeInfinity": float("-inf"),
    "ascii": "hello <&> world, a longer text", "unicode": "Gr\u00fc\u00dfe \U0001F3AC \u65e5\u672c", "empty": "",
    "data": bytes(range(256)), "emptyData": b"",
    "date": datetime.datetime(2024, 2, 29, 12, 34, 56),
    "array": [1, "two", 3.5, [], {}, {"flag": True, "off": False}],
    "nested": {"level": {"deeper": {"list": [True, False]}}},
    "many": list(range(20)),
}


folder = sys.argv[1]
for name in ("ours.bplist", "ours.xml"):
    with open(folder + "/" + name, "rb") as f:
        if not same(plistlib.load(f), expected):
            print("plistlib read a different value from", name)
            sys.exit(1)
with open(folder + "/theirs.bplist", "wb") as f:
    plistlib.dump(expected, f, fmt=plistlib.FMT_BINARY)
with open(folder + "/theirs.xml", "wb") as f:
    plistlib.dump(expected, f, fmt=plistlib.FMT_XML)
)PY";

TEST(PropertyList, KeepsKeysInInsertionOrderAndReplacesInPlace)
{
    PropertyList::Dictionary dictionary;
    dictionary.set("b", 1);
    dictionary.set("a", 2);
    dictionary.set("c", 3);
    dictionary.set("a", "again");
    EXPECT_EQ(dictionary.keys(), (std::vector<std::string> { "b", "a", "c" }));
    EXPECT_EQ(*dictionary.find("a"), PropertyList("again"));
    EXPECT_TRUE(dictionary.erase("b"));
    EXPECT_FALSE(dictionary.erase("b"));
    EXPECT_EQ(dictionary.keys(), (std::vector<std::string> { "a", "c" }));
    EXPECT_EQ(*dictionary.find("c"), PropertyList(3));
    EXPECT_EQ(dictionary.find("b"), nullptr);

    PropertyList::Dictionary reordered { { "c", 3 }, { "a", "again" } };
    EXPECT_EQ(dictionary, reordered);
}

TEST(PropertyList, KindsStayApartAndNaNEqualsItself)
{
    EXPECT_NE(PropertyList(1), PropertyList(1.0));
    EXPECT_NE(PropertyList(true), PropertyList(1));
    EXPECT_EQ(PropertyList("text").kind(), PropertyList::Kind::string);
    EXPECT_EQ(PropertyList(std::uint16_t(7)).kind(), PropertyList::Kind::integer);
    EXPECT_EQ(PropertyList(std::nan("")), PropertyList(std::nan("")));
}

TEST(PropertyList, BridgesNumbersAsTheCheckedCastDoes)
{
    struct Case {
        PropertyList value;
        std::optional<std::int64_t> integer;
        std::optional<double> real;
        std::optional<bool> boolean;
    };
    const Case cases[] = {
        { 3, 3, 3.0, std::nullopt },
        { 1, 1, 1.0, true },
        { 0, 0, 0.0, false },
        { 3.0, 3, 3.0, std::nullopt },
        { 3.5, std::nullopt, 3.5, std::nullopt },
        { 1.0, 1, 1.0, true },
        { true, 1, 1.0, true },
        { false, 0, 0.0, false },
        { std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), std::nullopt, std::nullopt },
        { 1e19, std::nullopt, 1e19, std::nullopt },
        { "3", std::nullopt, std::nullopt, std::nullopt },
        { PropertyList::Array { 1 }, std::nullopt, std::nullopt, std::nullopt },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(PropertyListSerialization::xmlText(test.value));
        EXPECT_EQ(test.value.as<std::int64_t>(), test.integer);
        EXPECT_EQ(test.value.as<double>(), test.real);
        EXPECT_EQ(test.value.as<bool>(), test.boolean);
    }
    EXPECT_EQ(PropertyList(300).as<std::uint8_t>(), std::nullopt);
    EXPECT_EQ(PropertyList(200).as<std::uint8_t>(), std::uint8_t(200));
    EXPECT_EQ(PropertyList("text").as<std::string>(), std::string("text"));
    EXPECT_EQ(PropertyList(1).as<std::string>(), std::nullopt);
}

TEST(PropertyListSerialization, RoundTripsEveryKindInBothForms)
{
    for (auto format : { Format::binary, Format::xml }) {
        SCOPED_TRACE(format == Format::binary ? "binary" : "xml");
        auto encoded = PropertyListSerialization::data(sample(), format);
        Format detected;
        auto decoded = PropertyListSerialization::fromData(encoded, &detected);
        EXPECT_EQ(detected, format);
        EXPECT_EQ(decoded, sample());
        // Key order survives too.
        EXPECT_EQ(decoded.dictionary()->keys(), sample().dictionary()->keys());
        // Writing what was read gives the same bytes.
        EXPECT_EQ(PropertyListSerialization::data(decoded, format), encoded);
    }
}

TEST(PropertyListSerialization, RoundTripsScalarsAtTheTop)
{
    const PropertyList values[] = { true, 42, -7, 2.5, "top", bytes("abc"), PropertyList::Date { 12.0 }, PropertyList::Array() };
    for (auto& value : values) {
        EXPECT_EQ(PropertyListSerialization::fromBinary(PropertyListSerialization::binaryData(value)), value);
        EXPECT_EQ(PropertyListSerialization::fromXML(PropertyListSerialization::xmlText(value)), value);
    }
}

TEST(PropertyListSerialization, WritesTheSpecialRealsAsWordsAndReadsTheirVariants)
{
    auto text = PropertyListSerialization::xmlText(PropertyList::Array { INFINITY, -INFINITY, NAN });
    EXPECT_NE(text.find("<real>+infinity</real>"), std::string::npos);
    EXPECT_NE(text.find("<real>-infinity</real>"), std::string::npos);
    EXPECT_NE(text.find("<real>nan</real>"), std::string::npos);

    for (std::string word : { "+infinity", "infinity", "inf", "+inf", "Infinity" }) {
        auto value = PropertyListSerialization::fromXML("<plist><real>" + word + "</real></plist>");
        EXPECT_EQ(*value.real(), INFINITY) << word;
    }
    EXPECT_EQ(*PropertyListSerialization::fromXML("<real>-inf</real>").real(), -INFINITY);
    EXPECT_TRUE(std::isnan(*PropertyListSerialization::fromXML("<real> nan </real>").real()));
    auto binaryNaN = PropertyListSerialization::fromBinary(PropertyListSerialization::binaryData(NAN));
    EXPECT_TRUE(std::isnan(*binaryNaN.real()));
}

TEST(PropertyListSerialization, XMLDatesHoldWholeSecondsInUTC)
{
    auto date = PropertyList::Date::fromUnixTime(1709210096.75);
    auto text = PropertyListSerialization::xmlText(date);
    EXPECT_NE(text.find("<date>2024-02-29T12:34:56Z</date>"), std::string::npos) << text;
    EXPECT_EQ(*PropertyListSerialization::fromXML(text).date(), PropertyList::Date::fromUnixTime(1709210096));
    // The binary form keeps the fraction exactly.
    EXPECT_EQ(*PropertyListSerialization::fromBinary(PropertyListSerialization::binaryData(date)).date(), date);
    // Before the reference date.
    auto early = PropertyList::Date::fromUnixTime(-86400.0 * 365);
    EXPECT_EQ(*PropertyListSerialization::fromXML(PropertyListSerialization::xmlText(early)).date(), early);
}

TEST(PropertyListSerialization, LineBreaksAndTabsInTextSurviveTheXMLForm)
{
    PropertyList text(std::string("a\rb\nc\r\nd\te&<>"));
    EXPECT_EQ(PropertyListSerialization::fromXML(PropertyListSerialization::xmlText(text)), text);
}

// XML 1.0 has no form for these characters, not even a reference, so the XML writer
// refuses them rather than write a file no reader accepts; the binary form holds them.
TEST(PropertyListSerialization, XMLRefusesTextItCannotCarryWhichBinaryHolds)
{
    using namespace std::string_literals;
    const std::string texts[] = { "a\0b"s, "\x01", "\x08", "\x0b", "\x0c", "\x0e", "\x1f", "x\uFFFEy", "\uFFFF" };
    for (const auto& text : texts) {
        SCOPED_TRACE(testing::Message() << "text of " << text.size() << " bytes, first " << int(static_cast<unsigned char>(text[0])));
        PropertyList inValue(PropertyList::Dictionary { { "k", text }, { "other", 1 } });
        PropertyList inKey(PropertyList::Dictionary { { text, 1 } });
        EXPECT_THROW(PropertyListSerialization::xmlText(inValue), EncodingError);
        EXPECT_THROW(PropertyListSerialization::xmlText(inKey), EncodingError);
        for (const auto& value : { inValue, inKey })
            EXPECT_EQ(PropertyListSerialization::fromBinary(PropertyListSerialization::binaryData(value)), value);
    }
    // The neighbours of the refused ranges are carried.
    PropertyList allowed(std::string("\x7f \uFFFD \uFFFC \U00010000"));
    EXPECT_EQ(PropertyListSerialization::fromXML(PropertyListSerialization::xmlText(allowed)), allowed);
    // And the reader still refuses the reference earlier builds wrote for U+0000.
    EXPECT_THROW(PropertyListSerialization::fromXML("<plist><string>a&#0;b</string></plist>"), DecodingError);
}

TEST(PropertyListSerialization, RefusesTextThatIsNotUTF8)
{
    PropertyList bad(std::string("\xff\xfe"));
    EXPECT_THROW(PropertyListSerialization::binaryData(bad), EncodingError);
    EXPECT_THROW(PropertyListSerialization::xmlText(bad), EncodingError);
    PropertyList badKey(PropertyList::Dictionary { { std::string("\xc0\x80"), 1 } });
    EXPECT_THROW(PropertyListSerialization::binaryData(badKey), EncodingError);
}

TEST(PropertyListSerialization, PythonPlistlibReadsOursAndWeReadItsOutput)
{
    propertylisttest::TemporaryFolder folder;
    auto binary = PropertyListSerialization::binaryData(sample());
    auto xml = PropertyListSerialization::xmlText(sample());
    propertylisttest::writeFile(folder.path() / "ours.bplist", binary.data(), binary.size());
    propertylisttest::writeFile(folder.path() / "ours.xml", xml.data(), xml.size());
    propertylisttest::writeFile(folder.path() / "check.py", pythonScript.data(), pythonScript.size());

    ASSERT_EQ(propertylisttest::run({ "python3", (folder.path() / "check.py").string(), folder.path().string() }), 0);

    for (auto name : { "theirs.bplist", "theirs.xml" }) {
        SCOPED_TRACE(name);
        auto theirs = propertylisttest::readFile(folder.path() / name);
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(PropertyListSerialization::fromData(theirs), sample());
    }
}

TEST(PropertyListSerialization, ReportsCorruptDocumentsAsDataCorrupted)
{
    auto valid = PropertyListSerialization::binaryData(PropertyList::Array { 1, "two", PropertyList::Dictionary { { "k", 3.5 } } });
    auto withTrailer = [&](std::size_t at, std::uint8_t byte) {
        auto copy = valid;
        copy[copy.size() - 32 + at] = byte;
        return copy;
    };
    // An array whose only element is itself.
    std::vector<std::uint8_t> selfContaining = { 'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xA1, 0x00, 0x08 };
    selfContaining.insert(selfContaining.end(), { 0, 0, 0, 0, 0, 0, 1, 1 });
    for (auto value : { 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10 })
        selfContaining.push_back(static_cast<std::uint8_t>(value));
    // A UTF-16 string with a lone high surrogate.
    auto loneSurrogate = PropertyListSerialization::binaryData(PropertyList("\u00e9"));
    loneSurrogate[9] = 0xD8;
    loneSurrogate[10] = 0x00;
    // 2^64 - 1 as Python writes it: a 16-byte integer.
    std::vector<std::uint8_t> hugeInteger = { 'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x14 };
    hugeInteger.insert(hugeInteger.end(), 8, 0x00);
    hugeInteger.insert(hugeInteger.end(), 8, 0xFF);
    hugeInteger.push_back(8);
    hugeInteger.insert(hugeInteger.end(), 6, 0);
    for (auto value : { 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 25 })
        hugeInteger.push_back(static_cast<std::uint8_t>(value));
    std::string deepXML;
    for (int i = 0; i < 600; ++i)
        deepXML += "<array>";

    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    auto text = [](std::string_view xml) { return std::vector<std::uint8_t>(xml.begin(), xml.end()); };
    std::vector<Case> cases = {
        { "empty", {} },
        { "binary truncated", std::vector<std::uint8_t>(valid.begin(), valid.begin() + 20) },
        { "binary cut before its trailer", std::vector<std::uint8_t>(valid.begin(), valid.end() - 1) },
        { "binary bad reference size", withTrailer(7, 3) },
        { "binary object count zero", withTrailer(15, 0) },
        { "binary top object out of range", withTrailer(23, 200) },
        { "binary offset table outside", withTrailer(31, 250) },
        { "binary self-containing array", selfContaining },
        { "binary lone surrogate", loneSurrogate },
        { "binary integer beyond 64 bits", hugeInteger },
        { "xml garbage", text("hello") },
        { "xml unknown element", text("<plist><float>1</float></plist>") },
        { "xml unclosed dict", text("<plist><dict><key>a</key><integer>1</integer></plist>") },
        { "xml key without value", text("<dict><key>a</key></dict>") },
        { "xml value without key", text("<dict><integer>1</integer></dict>") },
        { "xml bad integer", text("<integer>12a</integer>") },
        { "xml integer overflow", text("<integer>9223372036854775808</integer>") },
        { "xml bad real", text("<real>1.5.2</real>") },
        { "xml bad date", text("<date>2024-02-30T00:00:00Z</date>") },
        { "xml bad base64", text("<data>AA*A</data>") },
        { "xml unknown entity", text("<string>&nbsp;</string>") },
        { "xml bad UTF-8", text("<string>\xff</string>") },
        { "xml two values", text("<plist><true/><false/></plist>") },
        { "xml nested too deeply", text(deepXML) },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            PropertyListSerialization::fromData(test.data);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_EQ(error.domain(), "DecodingError");
        }
    }
}

// Damaged documents never crash the readers: every single-byte change and every
// truncation of a valid document either decodes or throws DecodingError.
TEST(PropertyListSerialization, SurvivesEveryDamagedByteAndTruncation)
{
    for (auto format : { Format::binary, Format::xml }) {
        auto valid = PropertyListSerialization::data(sample(), format);
        std::uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        auto attempt = [](const std::vector<std::uint8_t>& data) {
            try {
                PropertyListSerialization::fromData(data);
            } catch (const DecodingError&) {
            }
        };
        for (std::size_t position = 0; position < valid.size(); ++position) {
            auto damaged = valid;
            damaged[position] = static_cast<std::uint8_t>(next());
            attempt(damaged);
            damaged[position] = static_cast<std::uint8_t>(valid[position] ^ 0x80);
            attempt(damaged);
        }
        for (std::size_t length = 0; length < valid.size(); length += 7)
            attempt(std::vector<std::uint8_t>(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length)));
    }
}

}}
