#include "Platform/Foundation/TemporaryDirectory.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::temporaryDirectory;

// Points XDG_CACHE_HOME at a folder of the test for the scope.
class CacheHome {
public:
    explicit CacheHome(const std::string& path)
    {
        if (const char* old = std::getenv("XDG_CACHE_HOME"))
            m_old = old;
        setenv("XDG_CACHE_HOME", path.c_str(), 1);
    }
    ~CacheHome()
    {
        if (m_old)
            setenv("XDG_CACHE_HOME", m_old->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }

private:
    std::optional<std::string> m_old;
};

TEST(TemporaryDirectory, APrivateFolderInTheCache)
{
    support::TemporaryDirectory cache;
    CacheHome home(cache.path());
    const auto folder = temporaryDirectory();
    EXPECT_EQ(folder, std::filesystem::path(cache.path()) / "Tavro 2" / "Temporary");
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(temporaryDirectory(), folder);
}

TEST(TemporaryDirectory, ASymbolicLinkIsRefused)
{
    support::TemporaryDirectory cache;
    CacheHome home(cache.path());
    std::filesystem::create_directories(std::filesystem::path(cache.path()) / "elsewhere");
    std::filesystem::create_directories(std::filesystem::path(cache.path()) / "Tavro 2");
    std::filesystem::create_directory_symlink(std::filesystem::path(cache.path()) / "elsewhere",
        std::filesystem::path(cache.path()) / "Tavro 2" / "Temporary");
    EXPECT_THROW(temporaryDirectory(), std::filesystem::filesystem_error);
}

}}
