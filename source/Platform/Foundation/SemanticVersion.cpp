#include "Platform/Foundation/SemanticVersion.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace platform::foundation {

namespace {

using Kind = SemanticVersionParseError::Kind;

bool isDigit(char character)
{
    return character >= '0' && character <= '9';
}

bool isIdentifierCharacter(char character)
{
    return isDigit(character) || (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z')
        || character == '-';
}

bool isNumeric(std::string_view identifier)
{
    return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), isDigit);
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        auto const end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

std::optional<std::uint64_t> number(std::string_view text)
{
    if (!isNumeric(text) || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Pre-release identifiers must not be numbers with leading zeros; build ones may.
bool validIdentifiers(std::string_view text, bool isPrerelease)
{
    for (auto identifier : split(text, '.')) {
        if (identifier.empty() || !std::all_of(identifier.begin(), identifier.end(), isIdentifierCharacter))
            return false;
        if (isPrerelease && isNumeric(identifier) && identifier.size() > 1 && identifier.front() == '0')
            return false;
    }
    return true;
}

std::weak_ordering comparePrerelease(std::string_view a, std::string_view b)
{
    auto const left = split(a, '.');
    auto const right = split(b, '.');
    for (std::size_t index = 0; index < std::min(left.size(), right.size()); ++index) {
        auto const x = left[index];
        auto const y = right[index];
        bool const xNumeric = isNumeric(x);
        bool const yNumeric = isNumeric(y);
        if (xNumeric && yNumeric) {
            // Compared as numbers of any length: shorter (without leading zeros) is smaller.
            auto const xDigits = x.substr(std::min(x.find_first_not_of('0'), x.size()));
            auto const yDigits = y.substr(std::min(y.find_first_not_of('0'), y.size()));
            if (xDigits.size() != yDigits.size())
                return xDigits.size() <=> yDigits.size();
            if (auto order = xDigits.compare(yDigits); order != 0)
                return order <=> 0;
        } else if (xNumeric != yNumeric) {
            return xNumeric ? std::weak_ordering::less : std::weak_ordering::greater;
        } else if (auto order = x.compare(y); order != 0) {
            return order <=> 0;
        }
    }
    return left.size() <=> right.size();
}

}

std::string SemanticVersionParseError::description() const
{
    std::string reason;
    switch (m_kind) {
    case Kind::invalidNumber:
        reason = "a version number is not a decimal number without leading zeros";
        break;
    case Kind::missingComponent:
        reason = "major, minor and patch are required";
        break;
    case Kind::invalidIdentifier:
        reason = "a pre-release or build identifier is empty or holds other characters than letters, digits and hyphens";
        break;
    }
    return "\"" + m_text + "\" is not a semantic version: " + reason + ".";
}

SemanticVersion SemanticVersion::parse(std::string_view text, Mode mode)
{
    auto fail = [&](Kind kind) { return SemanticVersionParseError(kind, std::string(text)); };

    std::string_view rest = text;
    SemanticVersion version;
    if (auto const plus = rest.find('+'); plus != std::string_view::npos) {
        auto const build = rest.substr(plus + 1);
        if (!validIdentifiers(build, false))
            throw fail(Kind::invalidIdentifier);
        version.build = std::string(build);
        rest = rest.substr(0, plus);
    }
    if (auto const minus = rest.find('-'); minus != std::string_view::npos) {
        auto const prerelease = rest.substr(minus + 1);
        if (!validIdentifiers(prerelease, true))
            throw fail(Kind::invalidIdentifier);
        version.prerelease = std::string(prerelease);
        rest = rest.substr(0, minus);
    }

    auto const components = split(rest, '.');
    if (components.size() > 3)
        throw fail(Kind::invalidNumber);
    std::optional<std::uint64_t> numbers[3];
    for (std::size_t index = 0; index < components.size(); ++index) {
        numbers[index] = number(components[index]);
        if (!numbers[index])
            throw fail(Kind::invalidNumber);
    }
    if (mode == Mode::strict && components.size() < 3)
        throw fail(Kind::missingComponent);
    version.major = *numbers[0];
    version.minor = numbers[1];
    version.patch = numbers[2];
    return version;
}

std::string SemanticVersion::description() const
{
    std::string text = std::to_string(major);
    if (minor) {
        text += "." + std::to_string(*minor);
        if (patch)
            text += "." + std::to_string(*patch);
    } else if (patch) {
        // Not produced by the parser; keep the patch in its place.
        text += ".0." + std::to_string(*patch);
    }
    if (prerelease)
        text += "-" + *prerelease;
    if (build)
        text += "+" + *build;
    return text;
}

std::weak_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b)
{
    if (auto order = a.major <=> b.major; order != 0)
        return order;
    if (auto order = a.minor.value_or(0) <=> b.minor.value_or(0); order != 0)
        return order;
    if (auto order = a.patch.value_or(0) <=> b.patch.value_or(0); order != 0)
        return order;
    bool const aPre = a.prerelease && !a.prerelease->empty();
    bool const bPre = b.prerelease && !b.prerelease->empty();
    if (aPre != bPre)
        return aPre ? std::weak_ordering::less : std::weak_ordering::greater;
    if (!aPre)
        return std::weak_ordering::equivalent;
    return comparePrerelease(*a.prerelease, *b.prerelease);
}

}
