#pragma once

#include <filesystem>
#include <vector>

namespace tavro {

// What the contact window shows: the diagnostic files that go with a message.
class ContactViewModelProtocol {
public:
    virtual ~ContactViewModelProtocol() = default;
    virtual const std::vector<std::filesystem::path>& attachments() const = 0;
};

// Immutable: made from one export's files.
class ContactViewModel final : public ContactViewModelProtocol {
public:
    explicit ContactViewModel(std::vector<std::filesystem::path> attachments)
        : m_attachments(std::move(attachments))
    {
    }
    const std::vector<std::filesystem::path>& attachments() const override { return m_attachments; }

private:
    const std::vector<std::filesystem::path> m_attachments;
};

}
