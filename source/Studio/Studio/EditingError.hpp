#pragma once

#include "Sturdel/Error.hpp"

#include <cstdint>
#include <string>

namespace studio {

// An edit the model refuses; the model is left as it was. Times from documents and
// from the user reach the model through the same calls, so a value no timeline can
// hold stops here instead of deep in the platform composition.
class EditingError final : public sturdel::Error {
public:
    enum class Kind {
        // NaN, an infinity, or a magnitude beyond `largestTime`.
        invalidTime,
        // A trim that leaves nothing of the source's video.
        noVideoLeft,
    };

    // Seconds; about 31 years, far beyond any recording, yet exact in a double.
    static constexpr double largestTime = 1e9;

    EditingError(Kind kind, std::string subject) : m_kind(kind), m_subject(std::move(subject)) { }
    Kind kind() const { return m_kind; }
    std::string description() const override;
    std::string domain() const override { return "Studio.EditingError"; }
    std::int64_t code() const override { return std::int64_t(m_kind); }

private:
    Kind m_kind;
    std::string m_subject;
};

// The value, when it is a time the model can hold; an `invalidTime` error naming the
// subject ("offset", "trim start" …) otherwise.
double checkedTime(double seconds, const char* subject);

}
