#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

// What the contact window shows: the diagnostic files that go with a message.
class ContactViewModelProtocol {
public:
    virtual ~ContactViewModelProtocol() = default;
    virtual const std::vector<std::filesystem::path>& attachments() const = 0;
    // The files are still being made: the page shows its progress indicator.
    virtual bool isPreparing() const { return false; }
    // What the e-mail starts with (a failure to report); none: an empty message.
    virtual std::optional<std::string> message() const { return std::nullopt; }
};

// Immutable: made from one export's files, or (preparing) standing in for an export
// that runs.
class ContactViewModel final : public ContactViewModelProtocol {
public:
    explicit ContactViewModel(std::vector<std::filesystem::path> attachments, bool preparing = false, std::optional<std::string> message = std::nullopt)
        : m_attachments(std::move(attachments))
        , m_preparing(preparing)
        , m_message(std::move(message))
    {
    }
    const std::vector<std::filesystem::path>& attachments() const override { return m_attachments; }
    bool isPreparing() const override { return m_preparing; }
    std::optional<std::string> message() const override { return m_message; }

private:
    const std::vector<std::filesystem::path> m_attachments;
    const bool m_preparing;
    const std::optional<std::string> m_message;
};

}
