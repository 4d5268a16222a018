#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace sturdel {

// Base of every error the system throws. `description()` is the human text,
// `domain()` names the error type ("FFmpeg.Error", "CVError" …) and `code()` its case.
class Error : public std::exception {
public:
    ~Error() override = default;

    virtual std::string description() const = 0;
    virtual std::string domain() const = 0;
    virtual std::int64_t code() const = 0;

    const char* what() const noexcept override;

private:
    mutable std::string m_what;
};

}
