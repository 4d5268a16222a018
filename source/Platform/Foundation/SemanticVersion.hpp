#pragma once

#include "Sturdel/Error.hpp"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// Thrown by `SemanticVersion::parse` for a text that is not a version.
class SemanticVersionParseError : public sturdel::Error {
public:
    enum class Kind {
        invalidNumber = 0,     // a version number is empty, not decimal, has a leading zero or overflows
        missingComponent = 1,  // strict mode without minor or patch
        invalidIdentifier = 2, // an empty or malformed pre-release or build identifier
    };

    SemanticVersionParseError(Kind kind, std::string text)
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }

    Kind kind() const { return m_kind; }
    const std::string& text() const { return m_text; }
    friend bool operator==(const SemanticVersionParseError& a, const SemanticVersionParseError& b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text;
    }

    std::string description() const override;
    std::string domain() const override { return "SemanticVersion.ParseError"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    Kind m_kind;
    std::string m_text;
};

// A version "major[.minor[.patch]][-prerelease][+build]" with the precedence rules
// of semantic versioning. A plain value: any thread.
struct SemanticVersion {
    enum class Mode {
        strict,  // major, minor and patch are all required
        lenient, // minor and patch may be left out ("2", "2.6")
    };

    std::uint64_t major = 0;
    std::optional<std::uint64_t> minor;
    std::optional<std::uint64_t> patch;
    // Dot-separated identifiers after "-" ("rc", "beta.2"), and after "+".
    std::optional<std::string> prerelease;
    std::optional<std::string> build;

    // Throws SemanticVersionParseError.
    static SemanticVersion parse(std::string_view text, Mode mode = Mode::strict);

    // The text form: the components present, then "-prerelease" and "+build".
    std::string description() const;

    // Field by field: 1.0.0+a and 1.0.0+b differ here but have equal precedence.
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
    // Precedence: absent minor and patch count as 0, a pre-release sorts below its
    // release, build metadata is ignored.
    friend std::weak_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
};

}
