#include "Shared/Build.hpp"
#include "Shared/MainBundle.hpp"
#include "Shared/Version.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <variant>

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::PropertyList;
using platform::foundation::SemanticVersion;
using platform::foundation::SemanticVersionParseError;
using shared::Build;
using shared::SemanticVersionError;
using ErrorKind = SemanticVersionError::Kind;

std::shared_ptr<petrin::Bundle> bundleWith(std::optional<PropertyList> shortVersion, std::optional<PropertyList> version)
{
    PropertyList::Dictionary dictionary;
    dictionary.set("CFBundleIdentifier", "com.tavro.studio");
    if (shortVersion)
        dictionary.set("CFBundleShortVersionString", *shortVersion);
    if (version)
        dictionary.set("CFBundleVersion", *version);
    return petrin::Bundle::make(std::optional(std::move(dictionary)));
}

// Puts a bundle in place of the generated one for one test.
class MainBundleTest : public ::testing::Test {
protected:
    void TearDown() override { shared::setMainBundle(nullptr); }
};

struct Expected {
    std::uint64_t major;
    std::uint64_t minor;
    std::uint64_t patch;
    std::optional<std::string> prerelease;
    std::string build;
    shared::PrettyVersion pretty;
};

struct VersionCase {
    const char* shortVersion;
    const char* version;
    std::variant<Expected, ErrorKind> result;
};

TEST(ApplicationVersion, MarketingVersionAndBuildNumberMustAgree)
{
    std::vector<VersionCase> const cases = {
        { "2.6.1", "20601.345", Expected { 2, 6, 1, std::nullopt, "345", { "2.6.1", "345" } } },
        { "2.6.1", "20601.0042", Expected { 2, 6, 1, std::nullopt, "42", { "2.6.1", "42" } } },
        { "2.6.1", "20601.7", Expected { 2, 6, 1, std::nullopt, "7", { "2.6.1", "07" } } },
        { "2.6.1-rc", "20601.7", Expected { 2, 6, 1, "rc", "7", { "2.6.1", "RC 07" } } },
        { "2.6.1-beta", "20601.12", Expected { 2, 6, 1, "beta", "12", { "2.6.1", "Beta 12" } } },
        { "2.6.1+local.9", "20601.3", Expected { 2, 6, 1, std::nullopt, "3", { "2.6.1", "03" } } },
        { "10.0.3", "100003.7", Expected { 10, 0, 3, std::nullopt, "7", { "10.0.3", "07" } } },
        { "0.1.0", "00100.0", Expected { 0, 1, 0, std::nullopt, "0", { "0.1.0", "00" } } },
        { "2.6", "20600.1", ErrorKind::invalidComponents },
        { "2.6.1", "20602.1", ErrorKind::invalidComponents },
        { "3.6.1", "20601.1", ErrorKind::invalidComponents },
        { "2.6.1", "2061.5", ErrorKind::invalidComponents },
        { "2.6.1", "20601", ErrorKind::invalidComponents },
        { "2.6.1", "20601.x", ErrorKind::invalidComponents },
        { "2.6.1", "20601.", ErrorKind::invalidComponents },
        { "2.6.1", "20601.1 ", ErrorKind::invalidComponents },
        { "2.6.1", "\xd9\xa2" "0601.1", ErrorKind::invalidComponents },
        { "2.6.1", "99999999999999999999.1", ErrorKind::invalidComponents },
        { "2.6.1", "20601.99999999999999999999", ErrorKind::invalidComponents },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(std::string(entry.shortVersion) + " / " + entry.version);
        if (auto const* expected = std::get_if<Expected>(&entry.result)) {
            auto const version = shared::makeVersion(entry.shortVersion, entry.version);
            EXPECT_EQ(version.major, expected->major);
            EXPECT_EQ(version.minor, expected->minor);
            EXPECT_EQ(version.patch, expected->patch);
            EXPECT_EQ(version.prerelease, expected->prerelease);
            EXPECT_EQ(version.build, expected->build);
            EXPECT_EQ(shared::pretty(version), expected->pretty);
            EXPECT_EQ(shared::isPrerelease(version), expected->prerelease.has_value());
        } else {
            try {
                shared::makeVersion(entry.shortVersion, entry.version);
                ADD_FAILURE() << "no error";
            } catch (const SemanticVersionError& error) {
                EXPECT_EQ(error, SemanticVersionError(std::get<ErrorKind>(entry.result)));
            }
        }
    }
}

TEST(ApplicationVersion, MalformedMarketingVersionPassesTheParserErrorOn)
{
    EXPECT_THROW(shared::makeVersion("2.x.1", "20601.1"), SemanticVersionParseError);
}

TEST(ApplicationVersion, PrettyFormOfVersionsMadeElsewhere)
{
    auto version = SemanticVersion::parse("3.1.4", SemanticVersion::Mode::strict);
    EXPECT_EQ(shared::pretty(version), (shared::PrettyVersion { "3.1.4", "00" }));
    version.build = "exp";
    EXPECT_EQ(shared::pretty(version).build, "00");
    version.minor.reset();
    version.patch.reset();
    version.prerelease = "alpha";
    EXPECT_EQ(shared::pretty(version), (shared::PrettyVersion { "3.0.0", "Alpha 00" }));
    version.prerelease = "";
    EXPECT_FALSE(shared::isPrerelease(version));
    EXPECT_EQ(shared::pretty(version).build, "00");
}

TEST(ApplicationVersion, ErrorsCompareAndHashByKind)
{
    std::hash<SemanticVersionError> const hash;
    ErrorKind const kinds[] = { ErrorKind::invalidComponents, ErrorKind::missingShortVersionString, ErrorKind::missingVersionString };
    for (int position = 0; position < 3; ++position) {
        SemanticVersionError const error(kinds[position]);
        EXPECT_EQ(error.code(), position);
        EXPECT_EQ(hash(error), std::hash<int>()(position));
        EXPECT_EQ(error, SemanticVersionError(kinds[position]));
        EXPECT_NE(error, SemanticVersionError(kinds[(position + 1) % 3]));
    }
}

TEST(ApplicationVersion, BundleEntriesMustBeTexts)
{
    EXPECT_EQ(shared::shortVersionString(*bundleWith("2.6.1", "20601.1")), "2.6.1");
    EXPECT_EQ(shared::versionString(*bundleWith("2.6.1", "20601.1")), "20601.1");
    EXPECT_EQ(shared::versionString(*bundleWith("2.6.1", PropertyList(std::int64_t(20601)))), std::nullopt);

    auto thrown = [](const std::shared_ptr<petrin::Bundle>& bundle) -> std::optional<ErrorKind> {
        try {
            shared::makeVersion(*bundle);
        } catch (const SemanticVersionError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    EXPECT_EQ(thrown(bundleWith("2.6.1", PropertyList(std::int64_t(20601)))), ErrorKind::missingVersionString);
    EXPECT_EQ(thrown(bundleWith("2.6.1", std::nullopt)), ErrorKind::missingVersionString);
    EXPECT_EQ(thrown(bundleWith(std::nullopt, "20601.1")), ErrorKind::missingShortVersionString);
    EXPECT_EQ(thrown(bundleWith(PropertyList(2.6), "20601.1")), ErrorKind::missingShortVersionString);
    EXPECT_EQ(thrown(bundleWith("2.6.1", "20601.1")), std::nullopt);
}

using BuildVersion = MainBundleTest;

TEST_F(BuildVersion, ReadsTheMainBundleOnEveryCall)
{
    shared::setMainBundle(bundleWith("2.6.1-rc", "20601.7"));
    auto const version = Build::version();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->description(), "2.6.1-rc+7");
    EXPECT_TRUE(Build::isPreRelease());

    shared::setMainBundle(bundleWith("2.6.1", "20601.8"));
    EXPECT_EQ(Build::version()->build, "8");
    EXPECT_FALSE(Build::isPreRelease());
}

TEST_F(BuildVersion, DisagreeingBundleHasNoVersion)
{
    shared::setMainBundle(bundleWith("2.6", "20600.1"));
    EXPECT_EQ(Build::version(), std::nullopt);
    EXPECT_FALSE(Build::isPreRelease());
    shared::setMainBundle(petrin::Bundle::make(std::optional<PropertyList::Dictionary>()));
    EXPECT_EQ(Build::version(), std::nullopt);
}

TEST_F(BuildVersion, GeneratedBundleReadsBackAsTheConfiguredVersion)
{
    auto const bundle = shared::mainBundle();
    EXPECT_EQ(bundle->objectForInfoDictionary<std::string>("CFBundleIdentifier", false), "com.tavro.studio");
    EXPECT_EQ(bundle->objectForInfoDictionary<std::string>("CFBundleName", false), "Tavro 2");
    auto const version = Build::version();
    ASSERT_TRUE(version) << shared::shortVersionString(*bundle).value_or("-") << " / " << shared::versionString(*bundle).value_or("-");
    EXPECT_EQ(version->description(), std::string(TAVRO_EXPECTED_MARKETING_VERSION) + "+" + TAVRO_EXPECTED_BUILD_COUNTER);
}

// Runs the version packing of the configuration the way CMake does; the exit status
// and the last line printed.
std::pair<int, std::string> packVersion(const std::string& marketing, const std::string& counter)
{
    std::string command = std::string("'") + TAVRO_CMAKE_COMMAND + "' -DTAVRO_MARKETING_VERSION='" + marketing
        + "' -DTAVRO_BUILD_COUNTER='" + counter + "' -P '" + TAVRO_SOURCE_DIR + "/cmake/TavroVersion.cmake' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    while (auto read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    int const status = ::pclose(pipe);
    return { status, output };
}

TEST(BuildConfiguration, PacksTheMarketingVersionOrRefusesIt)
{
    struct Case {
        const char* marketing;
        const char* counter;
        std::optional<std::string> packed;
    };
    std::vector<Case> const cases = {
        { "2.6.1", "345", "20601.345" },
        { "10.0.3", "7", "100003.7" },
        { "2.6.1-rc", "0", "20601.0" },
        { "2.6", "1", std::nullopt },
        { "2", "1", std::nullopt },
        { "2.100.1", "1", std::nullopt },
        { "2.6.1", "x", std::nullopt },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.marketing);
        auto const [status, output] = packVersion(entry.marketing, entry.counter);
        if (entry.packed) {
            EXPECT_EQ(status, 0) << output;
            EXPECT_EQ(output, *entry.packed + "\n");
            EXPECT_NO_THROW(shared::makeVersion(entry.marketing, *entry.packed));
        } else {
            EXPECT_NE(status, 0) << output;
        }
    }
}

}}
