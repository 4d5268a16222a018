#pragma once

#include "Petrin/Foundation/KeyPath.PropertyList.hpp"
#include "Platform/Foundation/SemanticVersion.hpp"
#include "Sturdel/Error.hpp"

#include <optional>
#include <string>
#include <string_view>

// The application's version from its bundle: the marketing version ("2.6.1-rc") and
// the build number that packs it with a counter ("20601.345"). Any thread; no state.
namespace shared {

class SemanticVersionError : public sturdel::Error {
public:
    enum class Kind {
        invalidComponents = 0,
        missingShortVersionString = 1,
        missingVersionString = 2,
    };

    explicit SemanticVersionError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }
    friend bool operator==(const SemanticVersionError& a, const SemanticVersionError& b) { return a.m_kind == b.m_kind; }

    std::string description() const override;
    std::string domain() const override { return "SemanticVersion.Error"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    Kind m_kind;
};

// The entries when they are texts; absent otherwise.
std::optional<std::string> shortVersionString(const petrin::Bundle& bundle);
std::optional<std::string> versionString(const petrin::Bundle& bundle);

// The marketing version with the build counter as its build metadata. Throws
// SemanticVersionError, or the parser's error for a malformed marketing version.
platform::foundation::SemanticVersion makeVersion(const petrin::Bundle& bundle);
platform::foundation::SemanticVersion makeVersion(std::string_view shortVersion, std::string_view version);

bool isPrerelease(const platform::foundation::SemanticVersion& version);

// The texts the about window and the update dialog show: ("2.6.1", "RC 07").
struct PrettyVersion {
    std::string version;
    std::string build;
    friend bool operator==(const PrettyVersion&, const PrettyVersion&) = default;
};

PrettyVersion pretty(const platform::foundation::SemanticVersion& version);

}

template <>
struct std::hash<shared::SemanticVersionError> {
    std::size_t operator()(const shared::SemanticVersionError& error) const noexcept
    {
        return std::hash<int>()(static_cast<int>(error.kind()));
    }
};
