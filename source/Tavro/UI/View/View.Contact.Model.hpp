#pragma once

#include <filesystem>
#include <vector>

namespace tavro {

// What the contact window shows: the diagnostic files that go with a message.
class ContactViewModelProtocol {
public:
    virtual ~ContactViewModelProtocol() = default;
    virtual const std::vector<std::filesystem::path>& attachments() const = 0;
    // The files are still being made: the page shows its progress indicator.
    virtual bool isPreparing() const { return false; }
};

// Immutable: made from one export's files, or (preparing) standing in for an export
// that runs.
class ContactViewModel final : public ContactViewModelProtocol {
public:
    explicit ContactViewModel(std::vector<std::filesystem::path> attachments, bool preparing = false)
        : m_attachments(std::move(attachments))
        , m_preparing(preparing)
    {
    }
    const std::vector<std::filesystem::path>& attachments() const override { return m_attachments; }
    bool isPreparing() const override { return m_preparing; }

private:
    const std::vector<std::filesystem::path> m_attachments;
    const bool m_preparing;
};

}
