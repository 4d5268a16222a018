#include "Persist/Document/Configuration.hpp"
#include "Platform/Foundation/PropertyListDecoder.hpp"
#include "Platform/Foundation/PropertyListEncoder.hpp"

#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist;
using namespace persist::document;
using platform::foundation::DecodingError;
using platform::foundation::PropertyList;
using platform::foundation::PropertyListDecoder;
using platform::foundation::PropertyListEncoder;
using GIF = media::Configuration::GIF;

std::vector<std::uint8_t> binary(const ConfigurationModel& model)
{
    return PropertyListEncoder().encode(model);
}

ConfigurationModel decoded(const std::vector<std::uint8_t>& bytes)
{
    return PropertyListDecoder().decode<ConfigurationModel>(bytes);
}

// Runs `checks` (Python, with the file loaded as `p`) on the bytes; true when they hold.
bool plistlibAgrees(const std::vector<std::uint8_t>& bytes, const std::string& checks)
{
    support::TemporaryDirectory folder;
    auto file = folder.file("Configuration.plist");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto script = folder.file("check.py");
    std::ofstream(script) << "import plistlib, sys\np = plistlib.load(open(sys.argv[1], 'rb'))\n" << checks << "\n";
    return support::run({ "python3", script, file }) == 0;
}

GIF gifWithoutDither()
{
    return GIF::make(1.5, 0, 0.25, std::nullopt, std::nullopt, 3);
}

TEST(ConfigurationTest, AbsentPartsAreNullMarkedAndReadBackAsAbsent)
{
    auto bytes = binary(ConfigurationModel {});
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
    EXPECT_TRUE(plistlibAgrees(bytes, "assert list(p) == ['version', 'view', 'export'], p\n"
                                      "assert p == {'version': '1.0.2', 'view': '$null', 'export': '$null'}, p"));
    auto back = decoded(bytes);
    EXPECT_EQ(back, ConfigurationModel {});
    EXPECT_EQ(back.configuration(), Configuration {});
}

TEST(ConfigurationTest, PresentEmptyPartsDifferFromAbsentOnesAndKeepOnlyWhatIsSet)
{
    Configuration emptyView { Configuration::View {}, std::nullopt };
    EXPECT_NE(emptyView, Configuration {});
    EXPECT_NE((Configuration { std::nullopt, Configuration::Export {} }), Configuration {});

    Configuration configuration { Configuration::View { 120.0, std::nullopt }, Configuration::Export { std::nullopt, gifWithoutDither() } };
    auto bytes = binary(ConfigurationModel(configuration));
    EXPECT_TRUE(plistlibAgrees(bytes, "assert p['view'] == {'secondLength': 120.0}, p\n"
                                      "assert list(p['export']) == ['gif'], p\n"
                                      "assert list(p['export']['gif']) == ['speedMultiplier', 'repeatCount', 'repeatPause', 'palette', 'bayerScale'], p"));
    EXPECT_EQ(decoded(bytes).configuration(), configuration);

    auto withEmptyView = binary(ConfigurationModel(emptyView));
    EXPECT_TRUE(plistlibAgrees(withEmptyView, "assert p['view'] == {} and p['export'] == '$null', p"));
    EXPECT_EQ(decoded(withEmptyView).configuration(), emptyView);

    Configuration full { Configuration::View { 80.0, 3.5 },
        Configuration::Export { Setting::Resize { Setting::Resize::Mode::fit, true, std::nullopt, 640.0, std::nullopt },
            GIF::make(2.0, -1, 0, std::nullopt, media::Dither::sierraLite, 2) } };
    auto fullBytes = binary(ConfigurationModel(full));
    EXPECT_TRUE(plistlibAgrees(fullBytes, "assert p['export']['size'] == {'mode': 'fit', 'onlyHiDPI': True, 'width': 640.0}, p\n"
                                          "assert p['export']['gif']['dither'] == 'sierraLite', p"));
    EXPECT_EQ(decoded(fullBytes).configuration(), full);
}

TEST(ConfigurationTest, ReadingTable)
{
    auto gif = PropertyListEncoder().encodeToValue(gifWithoutDither());
    auto withGIF = [&](std::function<void(PropertyList::Dictionary&)> change) {
        auto changed = *gif.dictionary();
        change(changed);
        return PropertyList(PropertyList::Dictionary { { "version", "1.0.2" }, { "view", "$null" },
            { "export", PropertyList::Dictionary { { "gif", changed } } } });
    };
    struct Case {
        const char* name;
        PropertyList stored;
        std::optional<DecodingError::Kind> failure;
    };
    const Case cases[] = {
        { "no view", PropertyList::Dictionary { { "version", "1.0.2" }, { "export", "$null" } }, DecodingError::Kind::keyNotFound },
        { "no export", PropertyList::Dictionary { { "version", "1.0.2" }, { "view", "$null" } }, DecodingError::Kind::keyNotFound },
        { "view as other text", PropertyList::Dictionary { { "view", "none" }, { "export", "$null" } }, DecodingError::Kind::typeMismatch },
        { "no version, older or newer is read alike", PropertyList::Dictionary { { "view", "$null" }, { "export", "$null" } }, std::nullopt },
        { "version 9", PropertyList::Dictionary { { "version", "9" }, { "view", "$null" }, { "export", "$null" } }, std::nullopt },
        { "unknown dither", withGIF([](auto& g) { g.set("dither", "ordered"); }), DecodingError::Kind::dataCorrupted },
        { "unknown resize mode",
            PropertyList::Dictionary { { "view", "$null" }, { "export", PropertyList::Dictionary { { "size", PropertyList::Dictionary { { "mode", "crop" } } } } } },
            DecodingError::Kind::dataCorrupted },
        { "speed multiplier as an integer", withGIF([](auto& g) { g.set("speedMultiplier", 1); }), std::nullopt },
        { "GIF without repeat count", withGIF([](auto& g) { g.erase("repeatCount"); }), DecodingError::Kind::keyNotFound },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            auto model = PropertyListDecoder().decodeFromValue<ConfigurationModel>(row.stored);
            EXPECT_FALSE(row.failure) << "decoded";
            if (std::string(row.name) == "speed multiplier as an integer") {
                EXPECT_EQ(model.exportSettings->gif->speedMultiplier, 1.0);
            }
        } catch (const DecodingError& error) {
            ASSERT_TRUE(row.failure) << error.description();
            EXPECT_EQ(error.kind(), *row.failure) << error.description();
        }
    }
}

}}
