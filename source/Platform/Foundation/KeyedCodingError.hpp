#pragma once

#include "Sturdel/Error.hpp"

#include <string>
#include <vector>

namespace platform::foundation {

// The keys (and array positions, written as "Index <n>") from the top of a document
// to the value a coder was working on.
using CodingPath = std::vector<std::string>;

// "palette.colorCount", or "<root>" for the top.
std::string describeCodingPath(const CodingPath& path);

// Thrown by decoders. `kind` says what went wrong; `codingPath` where.
class DecodingError : public sturdel::Error {
public:
    enum class Kind {
        keyNotFound,   // a required key is missing
        typeMismatch,  // the stored value has another type than the one asked for
        valueNotFound, // an array ran out of values
        dataCorrupted, // the bytes are no property list, or a value is not one the type accepts
    };

    DecodingError(Kind kind, CodingPath codingPath, std::string debugDescription);

    static DecodingError keyNotFound(CodingPath codingPath, const std::string& key);
    static DecodingError typeMismatch(CodingPath codingPath, std::string_view expected, std::string_view found);
    static DecodingError valueNotFound(CodingPath codingPath, std::string_view expected);
    static DecodingError dataCorrupted(CodingPath codingPath, std::string debugDescription);

    Kind kind() const { return m_kind; }
    const CodingPath& codingPath() const { return m_codingPath; }
    const std::string& debugDescription() const { return m_debugDescription; }

    std::string description() const override;
    std::string domain() const override { return "DecodingError"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    Kind m_kind;
    CodingPath m_codingPath;
    std::string m_debugDescription;
};

// Thrown by encoders for a value the format cannot hold (text that is not UTF-8).
class EncodingError : public sturdel::Error {
public:
    enum class Kind { invalidValue };

    EncodingError(CodingPath codingPath, std::string debugDescription);

    Kind kind() const { return Kind::invalidValue; }
    const CodingPath& codingPath() const { return m_codingPath; }
    const std::string& debugDescription() const { return m_debugDescription; }

    std::string description() const override;
    std::string domain() const override { return "EncodingError"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(Kind::invalidValue); }

private:
    CodingPath m_codingPath;
    std::string m_debugDescription;
};

}
