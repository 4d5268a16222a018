#include "Shared/AppURL.hpp"

#include "Platform/Foundation/TemporaryDirectory.hpp"
#include "SharedTestSupport.hpp"

#include <fstream>

#include <sys/stat.h>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using shared::AppURL;

class AppURLTest : public shared::test::HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        data = fs::path(home.path()) / "data";
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (fs::path(home.path()) / "cache").c_str(), 1);
    }

    fs::path data;
};

struct stat statusOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

TEST_F(AppURLTest, BaseIsMadePrivateOnceAndThenLeftAlone)
{
    auto const base = AppURL::base();
    EXPECT_EQ(base, data / "Tavro 2");
    auto const first = statusOf(base);
    EXPECT_TRUE(S_ISDIR(first.st_mode));
    EXPECT_EQ(first.st_mode & 07777, 0700u);
    // The missing parent was made private as well.
    EXPECT_EQ(statusOf(data).st_mode & 07777, 0700u);

    EXPECT_EQ(AppURL::base(), base);
    auto const second = statusOf(base);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
}

TEST_F(AppURLTest, FoldersInsideBaseAreNotMadeByReadingThem)
{
    auto const composition = AppURL::composition();
    auto const log = AppURL::log();
    EXPECT_EQ(composition, data / "Tavro 2" / "Compositions");
    EXPECT_EQ(log, data / "Tavro 2" / "Reports" / "std.log");
    EXPECT_FALSE(fs::exists(composition));
    EXPECT_FALSE(fs::exists(log.parent_path()));
    EXPECT_TRUE(fs::is_directory(data / "Tavro 2"));
}

TEST_F(AppURLTest, FolderAlreadyNamedForTheApplicationGetsNoSecondComponent)
{
    ::setenv("XDG_DATA_HOME", (data / "Tavro 2").c_str(), 1);
    EXPECT_EQ(AppURL::base(), data / "Tavro 2");
    EXPECT_FALSE(fs::exists(data / "Tavro 2" / "Tavro 2"));
}

TEST_F(AppURLTest, DataHomeDefaultsToTheHomeFolder)
{
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(AppURL::base(), fs::path(home.path()) / ".local/share/Tavro 2");
    // A relative value is ignored, as the base-directory rules say.
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(AppURL::base(), fs::path(home.path()) / ".local/share/Tavro 2");
}

TEST_F(AppURLTest, TemporaryIsThePrivateTemporaryFolder)
{
    auto const temporary = AppURL::temporary();
    EXPECT_EQ(temporary, platform::foundation::temporaryDirectory());
    EXPECT_EQ(temporary, fs::path(home.path()) / "cache" / "Tavro 2" / "Temporary");
    EXPECT_EQ(statusOf(temporary).st_mode & 07777, 0700u);
}

using AppURLDeathTest = AppURLTest;

TEST_F(AppURLDeathTest, FileInTheWayStopsTheProgram)
{
    fs::create_directories(data);
    std::ofstream(data / "Tavro 2") << "not a folder";
    EXPECT_DEATH(AppURL::base(), "Cannot use the application folder " + (data / "Tavro 2").string()
            + ": A file already exists where a directory was expected\\.");
}

TEST_F(AppURLDeathTest, UnwritableParentStopsTheProgram)
{
    if (::geteuid() == 0) {
        auto const status = shared::test::rerunWithoutRoot();
        if (!status)
            GTEST_SKIP() << "root may write into any folder, and cannot become another user here";
        EXPECT_EQ(*status, 0) << "the same test, run as nobody";
        return;
    }
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    EXPECT_DEATH(AppURL::base(), "Cannot use the application folder " + (data / "Tavro 2").string() + ": Permission denied");
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
}

TEST_F(AppURLDeathTest, SymbolicLinkAsTemporaryFolderStopsTheProgram)
{
    auto const elsewhere = fs::path(home.path()) / "elsewhere";
    fs::create_directories(elsewhere);
    auto const folder = fs::path(home.path()) / "cache" / "Tavro 2" / "Temporary";
    fs::create_directories(folder.parent_path());
    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_DEATH(AppURL::temporary(), "Cannot use the application folder " + folder.string() + ": .*not a folder of its own");
}

}}
