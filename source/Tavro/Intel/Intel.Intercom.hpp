#pragma once

#include "Sturdel/Error.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

// How a user reaches support: the contact window with fresh diagnostic files, or a
// support e-mail with them attached, opened in the desktop's mail program.
class Intercom : public std::enable_shared_from_this<Intercom> {
public:
    enum class Reason { feedback, support };

    class Error final : public sturdel::Error {
    public:
        enum class Kind { cannotCreateSharingService = 0, cannotPerform = 1 };
        explicit Error(Kind kind) : m_kind(kind) { }
        Kind kind() const { return m_kind; }
        // The case name.
        std::string description() const override;
        std::string domain() const override { return "Intercom.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

    private:
        Kind m_kind;
    };

    // Success, or the failure.
    using Result = std::optional<Error>;

    static std::shared_ptr<Intercom> defaultInstance();

    bool isStarted() const { return m_isStarted; }
    void start() { m_isStarted = true; }

    // From any thread: an export off the main thread, then on the main queue the
    // contact window (the open one, else a new one) over a `ContactViewModel` of its
    // files, shown; its e-mail starts with `message` when one is given.
    void contact(std::optional<Reason> reason = std::nullopt, std::optional<std::string> message = std::nullopt);
    // Main thread. Without attachments (none, not an empty list) a fresh export's,
    // made off the main thread: the message and the completion follow later on it;
    // with attachments the completion, when given, comes before returning.
    void compose(std::optional<std::string> message, std::optional<std::vector<std::filesystem::path>> attachments,
                 std::function<void(const Result&)> completion = {});

private:
    bool m_isStarted = false;
};

}
