#pragma once

#include "Integration/Auth/Credential.hpp"
#include "Integration/Integration/Folder.hpp"
#include "Integration/Integration/Service.hpp"
#include "Platform/Store/Object.hpp"

#include <optional>
#include <string>
#include <vector>

namespace persist {

class Sharing;

// One connected cloud account. Its tokens are kept in the secret store under
// "integration/<credentialKey>", never in the database; a credential written in a
// transaction replaces the stored one only when the transaction commits.
class Integration final : public platform::store::Object {
public:
    static constexpr const char* entityName = "Integration";
    using Object::Object;

    std::optional<std::string> name() const { return string("name"); }
    void setName(std::optional<std::string> value) { setString("name", std::move(value)); }
    std::string account() const { return string("account").value_or(""); }
    void setAccount(std::string value) { setString("account", std::move(value)); }
    platform::store::Date date() const { return Object::date("date").value_or(platform::store::Date {}); }
    void setDate(platform::store::Date value) { Object::setDate("date", value); }

    // A new value at each read, without parameters; the access token reads "" when
    // none is stored.
    integration::Credential credential() const;
    void setCredential(const integration::Credential& credential);

    // A new node at each read, from the stored id and path.
    integration::Folder::Handle folder() const;
    void setFolder(const integration::Folder::Handle& folder);

    std::optional<integration::Service> service() const;
    void setService(const std::optional<integration::Service>& service);

    std::vector<std::shared_ptr<Sharing>> sharings() const;

    // Writes the tokens to the secret store under a new credential key and returns
    // that key. Throws the secret store's error.
    static std::string keepTokens(const std::string& accessToken, const std::optional<std::string>& refreshToken);

    // Removes from the secret store the tokens of credential keys that none of
    // `integrations` (every stored row) names; returns how many went. Throws the
    // secret store's error.
    static std::size_t removeTokensNoneNames(const std::vector<std::shared_ptr<Integration>>& integrations);

    // The secret store's key of the tokens of a credential key.
    static std::string secretKey(const std::string& credentialKey) { return "integration/" + credentialKey; }

protected:
    void willDelete() override;

private:
    // The tokens written in this transaction, before its commit.
    std::optional<std::string> m_pendingSecret;
};

}
