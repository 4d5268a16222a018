#pragma once

#include "Integration/Auth/Credential.hpp"
#include "Integration/Auth/OAuth.hpp"

#include "Platform/Reactive/Result.hpp"

#include "Sturdel/Error.hpp"

#include <functional>
#include <memory>
#include <string>

namespace integration {

class OAuthIntegrationError final : public sturdel::Error {
public:
    enum class Kind { cannotLoadDetail };
    explicit OAuthIntegrationError(Kind kind = Kind::cannotLoadDetail) : m_kind(kind) { }
    Kind kind() const { return m_kind; }
    std::string description() const override { return "The account details could not be loaded."; }
    std::string domain() const override { return "OAuthIntegrationError"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }
    bool operator==(const OAuthIntegrationError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

// What a service definition offers: its identity, the OAuth set-up, and the request
// that names a connected account. Stateless; any thread.
class OAuthIntegration {
public:
    using DetailResult = platform::reactive::Result<std::string, OAuthIntegrationError>;
    using DetailCompletion = std::function<void(const DetailResult&)>;

    virtual ~OAuthIntegration() = default;

    virtual std::string id() const = 0;
    virtual std::string name() const = 0;
    virtual bool isBrowsable() const = 0;
    // A new configuration at every call, from the deployment in force.
    virtual std::shared_ptr<const OAuth::Configuration> configure() const = 0;
    // The account text of `credential` (an e-mail address, or Imgur's user name);
    // the completion runs once, on the main thread. Any failure is `cannotLoadDetail`.
    virtual void detail(const Credential& credential, DetailCompletion completion) const = 0;

protected:
    virtual OAuth::URL url() const = 0;
};

class DropboxIntegration final : public OAuthIntegration {
public:
    static const DropboxIntegration& shared();
    std::string id() const override { return "Dropbox"; }
    std::string name() const override { return "Dropbox"; }
    bool isBrowsable() const override { return true; }
    std::shared_ptr<const OAuth::Configuration> configure() const override;
    void detail(const Credential& credential, DetailCompletion completion) const override;

protected:
    OAuth::URL url() const override;
};

class GoogleDriveIntegration final : public OAuthIntegration {
public:
    static const GoogleDriveIntegration& shared();
    std::string id() const override { return "GoogleDrive"; }
    std::string name() const override { return "Google Drive"; }
    bool isBrowsable() const override { return true; }
    std::shared_ptr<const OAuth::Configuration> configure() const override;
    void detail(const Credential& credential, DetailCompletion completion) const override;

protected:
    OAuth::URL url() const override;
};

class ImgurIntegration final : public OAuthIntegration {
public:
    static const ImgurIntegration& shared();
    std::string id() const override { return "Imgur"; }
    std::string name() const override { return "Imgur"; }
    bool isBrowsable() const override { return false; }
    std::shared_ptr<const OAuth::Configuration> configure() const override;
    void detail(const Credential& credential, DetailCompletion completion) const override;

protected:
    OAuth::URL url() const override;
};

}
