#include "Persist/Model/Integration.hpp"

#include "Persist/Model/Sharing.hpp"
#include "Platform/Store/SecretStore.hpp"
#include "Sturdel/Fatal.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <random>
#include <set>

namespace persist {

namespace {

std::string randomKey()
{
    std::random_device device;
    std::array<std::uint32_t, 4> words {};
    for (auto& word : words)
        word = device();
    char text[33];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
    return text;
}

}

integration::Credential Integration::credential() const
{
    std::optional<std::string> secret = m_pendingSecret;
    if (!secret) {
        if (auto key = string("credentialKey"); key && !key->empty())
            secret = platform::store::SecretStore::shared().read(secretKey(*key));
    }
    std::string accessToken;
    std::optional<std::string> refreshToken;
    if (secret) {
        auto tokens = nlohmann::json::parse(*secret, nullptr, false);
        if (tokens.is_object()) {
            if (auto found = tokens.find("accessToken"); found != tokens.end() && found->is_string())
                accessToken = found->get<std::string>();
            if (auto found = tokens.find("refreshToken"); found != tokens.end() && found->is_string())
                refreshToken = found->get<std::string>();
        }
    }
    return integration::Credential(std::move(accessToken), std::move(refreshToken), Object::date("credentialExpireDate"), std::nullopt);
}

namespace {

std::string tokensText(const std::string& accessToken, const std::optional<std::string>& refreshToken)
{
    nlohmann::json tokens { { "accessToken", accessToken } };
    if (refreshToken)
        tokens["refreshToken"] = *refreshToken;
    return tokens.dump();
}

}

std::string Integration::keepTokens(const std::string& accessToken, const std::optional<std::string>& refreshToken)
{
    auto key = randomKey();
    platform::store::SecretStore::shared().write(secretKey(key), tokensText(accessToken, refreshToken));
    return key;
}

std::size_t Integration::removeTokensNoneNames(const std::vector<std::shared_ptr<Integration>>& integrations)
{
    std::set<std::string> named;
    for (const auto& integration : integrations)
        if (auto key = integration->string("credentialKey"); key && !key->empty())
            named.insert(secretKey(*key));
    return platform::store::SecretStore::shared().removeKeysNotIn(secretKey(""), named);
}

void Integration::setCredential(const integration::Credential& credential)
{
    // The tokens go under a new key at once; the row points at it, and the old
    // secret goes, only once the transaction commits.
    auto newKey = keepTokens(credential.accessToken, credential.refreshToken);
    auto secret = tokensText(credential.accessToken, credential.refreshToken);
    auto oldKey = string("credentialKey");
    afterRollback([newKey] { platform::store::SecretStore::shared().remove(secretKey(newKey)); });
    if (oldKey && !oldKey->empty())
        afterCommit([oldKey = *oldKey] { platform::store::SecretStore::shared().remove(secretKey(oldKey)); });
    setString("credentialKey", newKey);
    Object::setDate("credentialExpireDate", credential.expireDate);
    m_pendingSecret = secret;
}

void Integration::willDelete()
{
    if (auto key = string("credentialKey"); key && !key->empty())
        afterCommit([key = *key] { platform::store::SecretStore::shared().remove(secretKey(key)); });
}

integration::Folder::Handle Integration::folder() const
{
    return integration::Folder::make(string("folderID"), integration::Folder::Path { string("folderPath").value_or("") });
}

void Integration::setFolder(const integration::Folder::Handle& folder)
{
    setString("folderID", folder ? folder->id() : std::nullopt);
    setString("folderPath", folder ? folder->path() : std::string("/"));
}

std::optional<integration::Service> Integration::service() const
{
    return integration::Service::make(string("serviceID").value_or(""));
}

void Integration::setService(const std::optional<integration::Service>& service)
{
    if (!service)
        sturdel::fatal(serviceRequiredSentence);
    setString("serviceID", service->id());
}

std::vector<std::shared_ptr<Sharing>> Integration::sharings() const
{
    return relatedMany<Sharing>("sharings");
}

}
