#pragma once

#include "Sturdel/Error.hpp"

#include <string>

namespace platform::network {

// A transport failure of an HTTP request: the request never produced a reply
// (or its reply could not be read). Replies of any HTTP status are not errors.
class HttpError final : public sturdel::Error {
public:
    enum class Kind {
        cancelled,
        timedOut,
        cannotConnect,
        tls,
        insecureURL,
        fileUnreadable,
        bodyNotText,
        other,
        // The reply's body passed the client's limit; reading stopped there.
        replyTooLarge,
    };

    HttpError(Kind kind, std::string description);

    Kind kind() const { return m_kind; }
    // The network layer's own text (tests pin only the kind).
    std::string description() const override { return m_description; }
    std::string domain() const override { return "HttpError"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    Kind m_kind;
    std::string m_description;
};

}
