#pragma once

#include "Sturdel/Error.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform::system {

// The desktop's e-mail compose service: `xdg-email` opens a new message in the
// user's mail program with the recipients, subject, body and attachments. The
// program runs with an argument list, never through a shell. Main thread.
class SharingService {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { cannotCreateSharingService = 0 };
        explicit Error(Kind kind) : m_kind(kind) { }
        Kind kind() const { return m_kind; }
        std::string description() const override { return "cannotCreateSharingService"; }
        std::string domain() const override { return "SharingService.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

    private:
        Kind m_kind;
    };

    // Throws Error when `xdg-email` is not on PATH.
    static std::shared_ptr<SharingService> composeEmail();

    std::vector<std::string> recipients;
    std::string subject;

    // False for a message no argument can carry (one holding a NUL).
    bool canPerform(const std::string& message) const;
    // Starts `xdg-email --utf8 --subject S --body B --attach F … R…`; whether it started.
    bool perform(const std::string& message, const std::vector<std::filesystem::path>& files) const;

private:
    explicit SharingService(std::string program) : m_program(std::move(program)) { }
    std::string m_program;
};

}
