#include "Persist/Migration/DocumentMigrator.hpp"

#include "Internal/Log/Logger.hpp"
#include "Persist/Document/Configuration.hpp"
#include "Persist/Extension/Dictionary.KeyPath.hpp"
#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/SemanticVersion.hpp"

#include <cmath>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace persist::document {

using platform::foundation::PropertyListSerialization;
using platform::foundation::SemanticVersion;

std::string fileName(const File& file)
{
    return file.rawValue;
}

std::string DocumentMigrator::Error::description() const
{
    return std::string(kind == Kind::cannotReadDictionary ? "cannotReadDictionary" : "cannotWriteDictionary") + "(file: " + fileName(file) + ")";
}

namespace {

struct Document {
    File file;
    std::filesystem::path url;
    PropertyList::Dictionary dictionary;
    PropertyListSerialization::Format format = PropertyListSerialization::Format::binary;
    SemanticVersion initial;
    SemanticVersion current;
    // No property-list dictionary at all (garbage, empty, cut short).
    bool damaged = false;
};

Document read(File file, const std::filesystem::path& url)
{
    Document document { file, url, {}, PropertyListSerialization::Format::binary, {}, {} };
    try {
        std::ifstream stream(url, std::ios::binary);
        if (!stream)
            throw DocumentMigrator::Error(DocumentMigrator::Error::Kind::cannotReadDictionary, file);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), {});
        auto list = PropertyListSerialization::fromData(bytes, &document.format);
        auto dictionary = list.dictionary();
        if (!dictionary)
            throw DocumentMigrator::Error(DocumentMigrator::Error::Kind::cannotReadDictionary, file);
        document.dictionary = std::move(*dictionary);
    } catch (const DocumentMigrator::Error&) {
        throw;
    } catch (const std::exception&) {
        throw DocumentMigrator::Error(DocumentMigrator::Error::Kind::cannotReadDictionary, file);
    }
    return document;
}

void readVersion(Document& document)
{
    document.initial = SemanticVersion::parse(value<std::string>(document.dictionary, "version"), SemanticVersion::Mode::lenient);
    document.current = document.initial;
}

// A configuration that is no property-list dictionary (garbage, empty, cut short)
// holds nothing the composition's migration could use: it counts as an empty one of
// the current version and is left as it is, for the document to open with defaults
// and keep. A missing one is no damage but a package cut short: that still fails.
Document readConfiguration(const std::filesystem::path& url)
{
    try {
        auto document = read(File::configuration, url);
        readVersion(document);
        return document;
    } catch (const DocumentMigrator::Error& error) {
        std::error_code ignored;
        if (error.kind != DocumentMigrator::Error::Kind::cannotReadDictionary || !std::filesystem::is_regular_file(url, ignored))
            throw;
    }
    Document empty { File::configuration, url, {}, PropertyListSerialization::Format::binary, {}, {}, true };
    empty.initial = empty.current = SemanticVersion::parse(std::string(documentVersion));
    return empty;
}

void log(const std::string& line)
{
    internal::Logger::defaultInstance()->logDebug([&] { return line; });
}

std::string step(const char* what, const SemanticVersion& from, const SemanticVersion& to)
{
    return std::string(what) + " " + from.description() + " \u2192 " + to.description();
}

// 1 / the multiplier, as the old export's speed becomes each track's time scale. A
// multiplier that is not a positive finite number would give an infinite or negative
// scale to every track: it counts as 1.
double timeScale(std::optional<double> multiplier)
{
    if (!multiplier)
        return 1.0;
    if (!std::isfinite(*multiplier) || *multiplier <= 0) {
        internal::Logger::defaultInstance()->logWarning([&] {
            return "Ignoring speed multiplier " + std::to_string(*multiplier) + " of the configuration; tracks keep time scale 1";
        });
        return 1.0;
    }
    return 1.0 / *multiplier;
}

void write(const Document& document)
{
    auto bytes = PropertyListSerialization::data(PropertyList(document.dictionary), document.format);
    struct stat info {};
    mode_t mode = ::stat(document.url.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    std::string failure;
    if (!platform::foundation::AtomicFile::write(document.url, bytes, failure, mode))
        throw DocumentMigrator::Error(DocumentMigrator::Error::Kind::cannotWriteDictionary, document.file);
}

}

void DocumentMigrator::migrate(const std::filesystem::path& compositionURL, const std::filesystem::path& configurationURL)
{
    auto composition = read(File::composition, compositionURL);
    readVersion(composition);
    auto configuration = readConfiguration(configurationURL);

    const auto v101 = SemanticVersion::parse("1.0.1");
    const auto v102 = SemanticVersion::parse("1.0.2");

    // Step one: the composition takes the time scale whatever the configuration's
    // version (a composition left without it could not be opened again); the
    // configuration's multiplier counts only while the configuration still has it.
    bool compositionStepOne = composition.current < v101;
    bool configurationStepOne = configuration.current < v102;
    if (compositionStepOne)
        log(step("Migrating composition", composition.current, v101));
    if (configurationStepOne)
        log(step("Migrating configuration", configuration.current, v102));
    if (compositionStepOne) {
        std::optional<double> multiplier;
        if (configurationStepOne)
            multiplier = value<std::optional<double>>(configuration.dictionary, "export.gif.speedMultiplier");
        auto tracks = value<PropertyList::Array>(composition.dictionary, "tracks");
        PropertyList::Array scaled;
        scaled.reserve(tracks.size());
        auto scale = timeScale(multiplier);
        for (auto& track : tracks) {
            auto dictionary = track.dictionary();
            if (!dictionary)
                throw KeyPathError::cannotGetValue("tracks");
            auto changed = *dictionary;
            changed.set("timeScale", scale);
            scaled.emplace_back(std::move(changed));
        }
        composition.dictionary.set("version", v101.description());
        composition.dictionary.set("tracks", std::move(scaled));
        composition.current = v101;
    }
    if (configurationStepOne) {
        valueSet(configuration.dictionary, PropertyList(v102.description()), "version");
        valueRemove(configuration.dictionary, "export.gif.speedMultiplier");
        configuration.current = v102;
    }

    if (composition.current < v102) {
        log(step("Migrating composition", composition.current, v102));
        // Both are required even though a full-frame crop equals no crop and none is written.
        value<PropertyList::Array>(composition.dictionary, "tracks");
        value<PropertyList::Dictionary>(composition.dictionary, "size");
        composition.dictionary.set("version", v102.description());
        composition.current = v102;
    }

    if (composition.current > composition.initial) {
        write(composition);
        log("Successfully migrated composition " + composition.initial.description() + " \u2192 " + composition.current.description() + "!");
    }
    if (configuration.current > configuration.initial && !configuration.damaged) {
        write(configuration);
        log("Successfully migrated configuration " + configuration.initial.description() + " \u2192 " + configuration.current.description() + "!");
    }
}

}
