#include "Platform/Foundation/SemanticVersion.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::SemanticVersion;
using platform::foundation::SemanticVersionParseError;
using Mode = SemanticVersion::Mode;
using Kind = SemanticVersionParseError::Kind;

struct ParseCase {
    const char* text;
    Mode mode;
    std::uint64_t major;
    std::optional<std::uint64_t> minor;
    std::optional<std::uint64_t> patch;
    std::optional<std::string> prerelease;
    std::optional<std::string> build;
};

struct FailureCase {
    const char* text;
    Mode mode;
    Kind kind;
};

SemanticVersion lenient(const char* text)
{
    return SemanticVersion::parse(text, Mode::lenient);
}

TEST(SemanticVersion, ParsesEveryPart)
{
    std::vector<ParseCase> const cases = {
        { "1.0.0", Mode::strict, 1, 0, 0, std::nullopt, std::nullopt },
        { "1.0.2", Mode::lenient, 1, 0, 2, std::nullopt, std::nullopt },
        { "2.6.1-rc", Mode::strict, 2, 6, 1, "rc", std::nullopt },
        { "2.6.1-beta.2+exp.sha-5114f85", Mode::strict, 2, 6, 1, "beta.2", "exp.sha-5114f85" },
        { "1.0.0-alpha-1", Mode::strict, 1, 0, 0, "alpha-1", std::nullopt },
        { "10.20.30+007", Mode::strict, 10, 20, 30, std::nullopt, "007" },
        { "2.6", Mode::lenient, 2, 6, std::nullopt, std::nullopt, std::nullopt },
        { "3", Mode::lenient, 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt },
        { "2.6-rc", Mode::lenient, 2, 6, std::nullopt, "rc", std::nullopt },
        { "18446744073709551615.0.0", Mode::strict, 18446744073709551615ull, 0, 0, std::nullopt, std::nullopt },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.text);
        auto const version = SemanticVersion::parse(entry.text, entry.mode);
        EXPECT_EQ(version.major, entry.major);
        EXPECT_EQ(version.minor, entry.minor);
        EXPECT_EQ(version.patch, entry.patch);
        EXPECT_EQ(version.prerelease, entry.prerelease);
        EXPECT_EQ(version.build, entry.build);
        EXPECT_EQ(version.description(), entry.text);
    }
}

TEST(SemanticVersion, RefusesMalformedTexts)
{
    std::vector<FailureCase> const cases = {
        { "", Mode::lenient, Kind::invalidNumber },
        { "2.6", Mode::strict, Kind::missingComponent },
        { "2", Mode::strict, Kind::missingComponent },
        { "1.0.0.0", Mode::lenient, Kind::invalidNumber },
        { "01.0.0", Mode::strict, Kind::invalidNumber },
        { "1.02.0", Mode::lenient, Kind::invalidNumber },
        { "1..0", Mode::lenient, Kind::invalidNumber },
        { "1.0.", Mode::lenient, Kind::invalidNumber },
        { "v1.0.0", Mode::lenient, Kind::invalidNumber },
        { " 1.0.0", Mode::lenient, Kind::invalidNumber },
        { "1.0.x", Mode::lenient, Kind::invalidNumber },
        { "18446744073709551616.0.0", Mode::strict, Kind::invalidNumber },
        { "1.0.0-", Mode::strict, Kind::invalidIdentifier },
        { "1.0.0-rc..1", Mode::strict, Kind::invalidIdentifier },
        { "1.0.0-01", Mode::strict, Kind::invalidIdentifier },
        { "1.0.0-r c", Mode::strict, Kind::invalidIdentifier },
        { "1.0.0+", Mode::strict, Kind::invalidIdentifier },
        { "1.0.0+a+b", Mode::strict, Kind::invalidIdentifier },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.text);
        try {
            SemanticVersion::parse(entry.text, entry.mode);
            ADD_FAILURE() << "parsed";
        } catch (const SemanticVersionParseError& error) {
            EXPECT_EQ(error.kind(), entry.kind);
            EXPECT_EQ(error.text(), entry.text);
            EXPECT_NE(error.description().find(entry.text), std::string::npos);
        }
    }
}

TEST(SemanticVersion, OrdersByPrecedence)
{
    // Each entry is below the next one.
    std::vector<const char*> const ascending = {
        "0.9.9",
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0",
        "1.0.1",
        "1.0.2",
        "1.1.0",
        "2.0.0",
        "10.0.0",
    };
    for (std::size_t index = 0; index + 1 < ascending.size(); ++index) {
        SCOPED_TRACE(std::string(ascending[index]) + " < " + ascending[index + 1]);
        auto const lower = lenient(ascending[index]);
        auto const higher = lenient(ascending[index + 1]);
        EXPECT_LT(lower, higher);
        EXPECT_GT(higher, lower);
        EXPECT_FALSE(higher < lower);
    }
}

TEST(SemanticVersion, EquivalentWithoutBeingEqual)
{
    // Absent components count as zero and build metadata has no precedence...
    EXPECT_TRUE(is_eq(lenient("2.6") <=> lenient("2.6.0")));
    EXPECT_TRUE(is_eq(lenient("1.0.0+a") <=> lenient("1.0.0+b")));
    EXPECT_FALSE(lenient("1.0.0") < lenient("1.0.0+zzz"));
    // ...but the values still differ field by field.
    EXPECT_NE(lenient("2.6"), lenient("2.6.0"));
    EXPECT_NE(lenient("1.0.0+a"), lenient("1.0.0+b"));
    EXPECT_EQ(lenient("1.0.0-rc+a"), lenient("1.0.0-rc+a"));
}

TEST(SemanticVersion, EmptyPrereleaseSortsAsARelease)
{
    SemanticVersion version = lenient("1.0.0");
    version.prerelease = "";
    EXPECT_TRUE(is_eq(version <=> lenient("1.0.0")));
    EXPECT_LT(lenient("1.0.0-rc"), version);
}

}}
