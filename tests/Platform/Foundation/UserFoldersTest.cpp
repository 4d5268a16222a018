#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Foundation/UserFolders.hpp"

#include "Support/Environment.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::UserFolder;
namespace fs = std::filesystem;

std::string accountHome()
{
    passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// Every variable the rules read, set or unset; none means unset.
struct Environment {
    std::optional<std::string> home, config, data, cache, runtime;
};

class UserFoldersTest : public ::testing::Test {
protected:
    void apply(const Environment& environment)
    {
        const std::pair<const char*, const std::optional<std::string>*> variables[] = { { "HOME", &environment.home },
            { "XDG_CONFIG_HOME", &environment.config }, { "XDG_DATA_HOME", &environment.data },
            { "XDG_CACHE_HOME", &environment.cache }, { "XDG_RUNTIME_DIR", &environment.runtime } };
        for (auto [name, value] : variables) {
            changes.remember(name);
            if (*value)
                ::setenv(name, (*value)->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    void TearDown() override { changes.restore(); }

    support::EnvironmentChanges changes;
};

// The XDG rules: absolute variables win, relative ones are ignored, the home folder
// gives the defaults, and without HOME the account's home does.
TEST_F(UserFoldersTest, EachKindFollowsTheBaseDirectoryRules)
{
    struct Case {
        const char* name;
        Environment environment;
        UserFolder kind;
        std::optional<std::string> expected; // none: an error
    };
    const std::string account = accountHome();
    ASSERT_FALSE(account.empty());
    const Case cases[] = {
        { "config set", { "/h", "/c", {}, {}, {} }, UserFolder::config, "/c" },
        { "config unset", { "/h", {}, {}, {}, {} }, UserFolder::config, "/h/.config" },
        { "config relative", { "/h", "c", {}, {}, {} }, UserFolder::config, "/h/.config" },
        { "config empty", { "/h", "", {}, {}, {} }, UserFolder::config, "/h/.config" },
        { "data set", { "/h", {}, "/d", {}, {} }, UserFolder::data, "/d" },
        { "data unset", { "/h", {}, {}, {}, {} }, UserFolder::data, "/h/.local/share" },
        { "data relative", { "/h", {}, "d", {}, {} }, UserFolder::data, "/h/.local/share" },
        { "cache set", { "/h", {}, {}, "/k", {} }, UserFolder::cache, "/k" },
        { "cache relative", { "/h", {}, {}, "./k", {} }, UserFolder::cache, "/h/.cache" },
        { "runtime set", { "/h", {}, {}, {}, "/r" }, UserFolder::runtime, "/r" },
        { "runtime unset", { "/h", {}, {}, {}, {} }, UserFolder::runtime, std::nullopt },
        { "runtime relative", { "/h", {}, {}, {}, "r" }, UserFolder::runtime, std::nullopt },
        { "no HOME", { {}, {}, {}, {}, {} }, UserFolder::config, account + "/.config" },
        { "relative HOME", { "h", {}, {}, {}, {} }, UserFolder::cache, account + "/.cache" },
        { "no HOME, config set", { {}, "/c", {}, {}, {} }, UserFolder::config, "/c" },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        apply(each.environment);
        if (each.expected) {
            EXPECT_EQ(platform::foundation::userFolder(each.kind), fs::path(*each.expected));
            EXPECT_EQ(platform::foundation::applicationFolder(each.kind), fs::path(*each.expected) / "Tavro 2");
        } else {
            EXPECT_THROW(platform::foundation::userFolder(each.kind), fs::filesystem_error);
        }
        changes.restore();
    }
}

// The settings file lies where the resolver says, HOME set or not.
TEST_F(UserFoldersTest, TheSettingsFileFollowsTheResolver)
{
    for (const auto& environment : { Environment { "/h", {}, {}, {}, {} }, Environment { {}, {}, {}, {}, {} }, Environment { "/h", "/c", {}, {}, {} } }) {
        apply(environment);
        EXPECT_EQ(platform::foundation::UserDefaults::standardFile(),
            platform::foundation::applicationFolder(UserFolder::config) / "Defaults.plist");
        changes.restore();
    }
}

}}
