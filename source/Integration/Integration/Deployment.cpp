#include "Integration/Integration/Deployment.hpp"

#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/UserFolders.hpp"
#include "Platform/Network/JSON.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include <sys/stat.h>

namespace integration {

namespace json = platform::network::json;

namespace {

std::mutex deploymentMutex;
std::optional<Deployment>& installed()
{
    static std::optional<Deployment> deployment;
    return deployment;
}

void readText(const platform::network::JSON& object, std::initializer_list<std::string_view> path, std::string& into)
{
    if (auto text = json::stringAt(object, path))
        into = *text;
}

}

std::filesystem::path Deployment::defaultPath()
{
    return platform::foundation::applicationFolder(platform::foundation::UserFolder::config) / "Integrations.json";
}

Deployment Deployment::read(const std::filesystem::path& path)
{
    Deployment deployment;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return deployment;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)))
        internal::Logger::defaultInstance()->logWarning("Integrations.json can be read by other users; it holds client secrets.");
    std::ostringstream text;
    text << in.rdbuf();
    auto value = json::parse(text.str());
    readText(value, { "redirectBase" }, deployment.redirectBase);
    readText(value, { "Dropbox", "clientID" }, deployment.dropbox.access.key);
    readText(value, { "Dropbox", "clientSecret" }, deployment.dropbox.access.secret);
    readText(value, { "Dropbox", "web" }, deployment.dropbox.web);
    readText(value, { "Dropbox", "oauthAPI" }, deployment.dropbox.oauthAPI);
    readText(value, { "Dropbox", "api" }, deployment.dropbox.api);
    readText(value, { "Dropbox", "content" }, deployment.dropbox.content);
    readText(value, { "GoogleDrive", "clientID" }, deployment.googleDrive.access.key);
    readText(value, { "GoogleDrive", "clientSecret" }, deployment.googleDrive.access.secret);
    readText(value, { "GoogleDrive", "accounts" }, deployment.googleDrive.accounts);
    readText(value, { "GoogleDrive", "api" }, deployment.googleDrive.api);
    readText(value, { "Imgur", "clientID" }, deployment.imgur.access.key);
    readText(value, { "Imgur", "clientSecret" }, deployment.imgur.access.secret);
    readText(value, { "Imgur", "api" }, deployment.imgur.api);
    return deployment;
}

Deployment Deployment::current()
{
    std::lock_guard guard(deploymentMutex);
    if (!installed())
        installed() = read(defaultPath());
    return *installed();
}

void Deployment::setCurrent(Deployment deployment)
{
    std::lock_guard guard(deploymentMutex);
    installed() = std::move(deployment);
}

}
