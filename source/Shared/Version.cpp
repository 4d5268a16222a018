#include "Shared/Version.hpp"

#include "Petrin/Standard/String.hpp"

#include <charconv>
#include <cstdio>
#include <regex>

namespace shared {

using platform::foundation::SemanticVersion;

namespace {

std::optional<std::uint64_t> decimal(const std::string& text)
{
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}

std::string SemanticVersionError::description() const
{
    switch (m_kind) {
    case Kind::invalidComponents:
        return "The build number does not pack the marketing version.";
    case Kind::missingShortVersionString:
        return "The bundle has no marketing version.";
    case Kind::missingVersionString:
        return "The bundle has no build number.";
    }
    return {};
}

std::optional<std::string> shortVersionString(const petrin::Bundle& bundle)
{
    return bundle.objectForInfoDictionary<std::string>("CFBundleShortVersionString", false);
}

std::optional<std::string> versionString(const petrin::Bundle& bundle)
{
    return bundle.objectForInfoDictionary<std::string>("CFBundleVersion", false);
}

SemanticVersion makeVersion(const petrin::Bundle& bundle)
{
    auto const shortVersion = shortVersionString(bundle);
    if (!shortVersion)
        throw SemanticVersionError(SemanticVersionError::Kind::missingShortVersionString);
    auto const version = versionString(bundle);
    if (!version)
        throw SemanticVersionError(SemanticVersionError::Kind::missingVersionString);
    return makeVersion(*shortVersion, *version);
}

SemanticVersion makeVersion(std::string_view shortVersion, std::string_view version)
{
    // ECMAScript's \d is ASCII digits only, whatever the locale.
    static std::regex const packed(R"(^(\d+)(\d{2})(\d{2})\.(\d+)$)");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(version.begin(), version.end(), match, packed))
        throw SemanticVersionError(SemanticVersionError::Kind::invalidComponents);
    std::optional<std::uint64_t> numbers[4];
    for (std::size_t group = 0; group < 4; ++group) {
        numbers[group] = decimal(match[group + 1].str());
        if (!numbers[group])
            throw SemanticVersionError(SemanticVersionError::Kind::invalidComponents);
    }

    auto parsed = SemanticVersion::parse(shortVersion, SemanticVersion::Mode::lenient);
    if (parsed.major != *numbers[0] || parsed.minor != numbers[1] || parsed.patch != numbers[2])
        throw SemanticVersionError(SemanticVersionError::Kind::invalidComponents);
    parsed.build = std::to_string(*numbers[3]);
    return parsed;
}

bool isPrerelease(const SemanticVersion& version)
{
    return version.prerelease && !version.prerelease->empty();
}

PrettyVersion pretty(const SemanticVersion& version)
{
    PrettyVersion result;
    result.version = std::to_string(version.major) + "." + std::to_string(version.minor.value_or(0)) + "."
        + std::to_string(version.patch.value_or(0));

    int counter = 0;
    if (version.build) {
        auto const& text = *version.build;
        int value = 0;
        auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size())
            counter = value;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", counter);

    if (isPrerelease(version))
        result.build = (*version.prerelease == "rc" ? std::string("RC") : petrin::uppercasedFirst(*version.prerelease)) + " ";
    result.build += digits;
    return result;
}

}
