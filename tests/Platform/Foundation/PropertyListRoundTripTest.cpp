#include "Platform/Foundation/KeyedCodingError.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "PropertyListTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::foundation;

// Random property lists from a seed: every kind, nested a few levels, with the
// strings, numbers and dates whose encodings have edges.
class RandomPropertyList {
public:
    explicit RandomPropertyList(std::uint32_t seed) : m_random(seed) { }

    PropertyList value(int depth = 0)
    {
        int kind = pick(depth < 3 ? 8 : 6);
        switch (kind) {
        case 0: return PropertyList(pick(2) == 1);
        case 1: return PropertyList(integer());
        case 2: return PropertyList(real());
        case 3: return PropertyList(text());
        case 4: return PropertyList(data());
        case 5: return PropertyList(date());
        case 6: {
            PropertyList::Array array;
            for (int count = pick(6); count > 0; --count)
                array.push_back(value(depth + 1));
            return PropertyList(std::move(array));
        }
        default: {
            PropertyList::Dictionary dictionary;
            for (int count = pick(6); count > 0; --count)
                dictionary.set(text(), value(depth + 1));
            return PropertyList(std::move(dictionary));
        }
        }
    }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    std::int64_t integer()
    {
        static const std::int64_t edges[] = { 0, 1, -1, 127, 128, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL,
            std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min() };
        if (pick(2) == 0)
            return edges[pick(std::size(edges))];
        return std::uniform_int_distribution<std::int64_t>()(m_random);
    }

    double real()
    {
        static const double edges[] = { 0.0, -0.0, 0.5, -1.25, 1e300, -1e-300, 5e-324, 3.141592653589793,
            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
        if (pick(2) == 0)
            return edges[pick(std::size(edges))];
        return std::uniform_real_distribution<double>(-1e9, 1e9)(m_random);
    }

    std::string text()
    {
        // Pieces rather than bytes, so the text stays UTF-8.
        static const char* pieces[] = { "a", "Z", " ", "<", "&", ">", "]]>", "\"", "'", "\n", "\r", "\t", "\r\n",
            "" /* U+0000, added below */, "\x01", "\x1f", "\x7f", "\u00e9", "\u65e5", "\U0001F3AC", "\uFFFD",
            "\uFFFE", "\uFFFF", "&#0;", "key" };
        std::string text;
        for (int count = pick(8); count > 0; --count) {
            int index = pick(std::size(pieces));
            // The U+0000 piece is one byte that a C string cannot show.
            if (index == 13)
                text.push_back('\0');
            else
                text += pieces[index];
        }
        return text;
    }

    PropertyList::Data data()
    {
        PropertyList::Data bytes(static_cast<std::size_t>(pick(300)));
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(pick(256));
        return bytes;
    }

    PropertyList::Date date()
    {
        // Whole seconds (all the XML form holds) between 1900 and 2100.
        auto seconds = std::uniform_int_distribution<std::int64_t>(-2208988800LL, 4102444800LL)(m_random);
        return PropertyList::Date::fromUnixTime(static_cast<double>(seconds));
    }

    std::mt19937 m_random;
};

bool holdsTextXMLCannotCarry(const PropertyList& value)
{
    auto refused = [](const std::string& text) {
        for (std::size_t index = 0; index < text.size(); ++index) {
            auto byte = static_cast<unsigned char>(text[index]);
            if (byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t')
                return true;
            if (byte == 0xEF && index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0xBF
                && (static_cast<unsigned char>(text[index + 2]) == 0xBE || static_cast<unsigned char>(text[index + 2]) == 0xBF))
                return true;
        }
        return false;
    };
    switch (value.kind()) {
    case PropertyList::Kind::string:
        return refused(*value.string());
    case PropertyList::Kind::array:
        for (const auto& element : *value.array()) {
            if (holdsTextXMLCannotCarry(element))
                return true;
        }
        return false;
    case PropertyList::Kind::dictionary:
        for (const auto& [key, element] : *value.dictionary()) {
            if (refused(key) || holdsTextXMLCannotCarry(element))
                return true;
        }
        return false;
    default:
        return false;
    }
}

// Python reads every file; where both forms of one value exist, it must read the same value.
const std::string pythonCheck = propertylisttest::pythonSame + R"PY(
import os


folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    if not name.endswith(".bplist"):
        continue
    with open(os.path.join(folder, name), "rb") as f:
        binary = plistlib.load(f)
    xml = os.path.join(folder, name[:-len(".bplist")] + ".xml")
    if os.path.exists(xml):
        with open(xml, "rb") as f:
            if not same(plistlib.load(f), binary):
                print("the two forms of", name, "read differently")
                sys.exit(1)
)PY";

TEST(PropertyListRoundTrip, EveryAcceptedValueDecodesEqualAndPythonReadsEveryFile)
{
    propertylisttest::TemporaryFolder folder;
    int xmlRefusals = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RandomPropertyList random(seed);
        PropertyList value = random.value();

        auto binary = PropertyListSerialization::binaryData(value);
        EXPECT_EQ(PropertyListSerialization::fromBinary(binary), value);
        auto stem = folder.path() / std::to_string(seed);
        propertylisttest::writeFile(stem.string() + ".bplist", binary.data(), binary.size());

        if (holdsTextXMLCannotCarry(value)) {
            EXPECT_THROW(PropertyListSerialization::xmlText(value), EncodingError);
            ++xmlRefusals;
            continue;
        }
        auto xml = PropertyListSerialization::xmlText(value);
        EXPECT_EQ(PropertyListSerialization::fromXML(xml), value);
        propertylisttest::writeFile(stem.string() + ".xml", xml.data(), xml.size());
    }
    // Both branches were taken.
    EXPECT_GT(xmlRefusals, 0);
    EXPECT_LT(xmlRefusals, 300);

    auto script = folder.path() / "check.py";
    propertylisttest::writeFile(script, pythonCheck.data(), pythonCheck.size());
    EXPECT_EQ(propertylisttest::run({ "python3", script.string(), folder.path().string() }), 0);
}

}}
