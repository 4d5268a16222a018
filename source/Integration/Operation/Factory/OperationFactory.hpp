#pragma once

#include "Integration/Auth/Credential.hpp"
#include "Integration/Integration/Folder.hpp"
#include "Integration/Integration/Service.hpp"

#include "Sturdel/Error.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace integration {

class BrowseOperation;
class ShareOperation;

// Turns a service into the operation class of that service. Short-lived: made,
// asked once, dropped. Each `construct()` returns a new, unstarted operation with
// a copy of the credential, and the given folder (that very object) or a new root.
class OAuthOperationFactory {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { unsupportedService, missingService };
        static Error unsupportedService(Service service) { return Error(Kind::unsupportedService, service); }
        static Error missingService() { return Error(Kind::missingService, std::nullopt); }
        Kind kind() const { return m_kind; }
        const std::optional<Service>& service() const { return m_service; }
        std::string description() const override;
        std::string domain() const override { return "OAuthOperationFactory.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

    private:
        Error(Kind kind, std::optional<Service> service) : m_kind(kind), m_service(service) { }
        Kind m_kind;
        std::optional<Service> m_service;
    };

    OAuthOperationFactory(Credential credential, std::optional<Service> service)
        : credential(std::move(credential))
        , service(service)
    {
    }

    Credential credential;
    std::optional<Service> service;
};

class BrowseOperationFactory : public OAuthOperationFactory {
public:
    BrowseOperationFactory(Folder::Handle folder, int depth, Credential credential, Service service)
        : OAuthOperationFactory(std::move(credential), service)
        , folder(std::move(folder))
        , depth(depth)
    {
    }

    // Throws `OAuthOperationFactory::Error`.
    std::shared_ptr<BrowseOperation> construct() const;

    Folder::Handle folder;
    int depth;
};

class ShareOperationFactory : public OAuthOperationFactory {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { missingURL, missingFile };
        explicit Error(Kind kind) : m_kind(kind) { }
        Kind kind() const { return m_kind; }
        std::string description() const override;
        std::string domain() const override { return "ShareOperationFactory.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }
        bool operator==(const Error& other) const { return m_kind == other.m_kind; }

    private:
        Kind m_kind;
    };

    ShareOperationFactory(std::optional<std::filesystem::path> url, Folder::Handle folder, Credential credential, std::optional<Service> service)
        : OAuthOperationFactory(std::move(credential), service)
        , m_url(std::move(url))
        , m_folder(std::move(folder))
    {
    }

    const std::optional<std::filesystem::path>& url() const { return m_url; }
    const Folder::Handle& folder() const { return m_folder; }

    // Checks, in order: a URL, an existing file (a directory counts), a service.
    // Throws `ShareOperationFactory::Error` or `OAuthOperationFactory::Error`.
    std::shared_ptr<ShareOperation> construct() const;

private:
    std::optional<std::filesystem::path> m_url;
    Folder::Handle m_folder;
};

}
