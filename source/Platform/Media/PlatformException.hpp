#pragma once

#include "Sturdel/Error.hpp"

#include <string>

namespace platform::media {

// What the media platform raises where the original platform raises a named
// exception (an invalid argument to a writer input): the exception's name is the
// domain, its reason the description. Callers that retry read both.
class PlatformException final : public sturdel::Error {
public:
    PlatformException(std::string name, std::string reason) : m_name(std::move(name)), m_reason(std::move(reason)) { }

    const std::string& name() const { return m_name; }
    const std::string& reason() const { return m_reason; }

    std::string description() const override { return m_reason; }
    std::string domain() const override { return m_name; }
    std::int64_t code() const override { return 0; }

private:
    std::string m_name;
    std::string m_reason;
};

inline const std::string NSInvalidArgumentException = "NSInvalidArgumentException";
inline const std::string NSInternalInconsistencyException = "NSInternalInconsistencyException";

}
