#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"

#include "Tavro/Application/PreferencesTestSupport.hpp"
#include "Support/Process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using Path = std::optional<fs::path>;

constexpr const char* readOnlyProbe = "TAVRO_TEST_READ_ONLY_OUTPUT_FOLDER";

// A home folder of the test's own, so "~" has a known meaning.
class OutputDirectoryTest : public test::PreferencesTest {
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        auto const saved = std::getenv("HOME");
        previousHome = saved ? std::optional<std::string>(saved) : std::nullopt;
        ::setenv("HOME", home.path().c_str(), 1);
    }

    void TearDown() override
    {
        if (previousHome)
            ::setenv("HOME", previousHome->c_str(), 1);
        else
            ::unsetenv("HOME");
        PreferencesTest::TearDown();
    }

    static const Preferences::General& general() { return Preferences::general(); }
    std::optional<std::string> storedPath() const { return general().outputDirectoryPath->get(); }
    fs::path folder(const std::string& name) const
    {
        fs::path made = fs::path(home.path()) / name;
        fs::create_directories(made);
        return made;
    }
    bool logged(const std::string& level, const std::string& text) const
    {
        for (auto const& line : logLines()) {
            if (line.find("[" + level + "] " + text) != std::string::npos)
                return true;
        }
        return false;
    }

    support::TemporaryDirectory home;

private:
    std::optional<std::string> previousHome;
};

TEST_F(OutputDirectoryTest, NoStoredPathGivesNothingAndLogsNothing)
{
    EXPECT_EQ(general().outputDirectoryURL->get(), std::nullopt);
    EXPECT_EQ(general().outputDirectory(true, true), std::nullopt);
    EXPECT_EQ(general().outputDirectory(false, false), std::nullopt);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(OutputDirectoryTest, TheHomeFolderIsStoredAsTildeAndReadBackExpanded)
{
    general().outputDirectoryPath->set("~/Exports");
    EXPECT_EQ(general().outputDirectoryURL->get(), Path(fs::path(home.path()) / "Exports"));

    general().outputDirectoryURL->set(fs::path(home.path()) / "Exports");
    EXPECT_EQ(storedPath(), "~/Exports");
    // Only a whole path component is the home folder.
    general().outputDirectoryURL->set(fs::path(home.path() + "2") / "x");
    EXPECT_EQ(storedPath(), home.path() + "2/x");
    general().outputDirectoryURL->set(fs::path("/srv/exports"));
    EXPECT_EQ(storedPath(), "/srv/exports");
}

TEST_F(OutputDirectoryTest, ClearingRemovesThePathAndLeavesTheBookmarkAlone)
{
    platform::foundation::PropertyList::Data bookmark { 1, 2 };
    general().outputDirectoryBookmark->set(bookmark);
    general().outputDirectoryURL->set(fs::path("/srv/exports"));
    EXPECT_EQ(general().outputDirectoryBookmark->get(), bookmark);
    general().outputDirectoryURL->clear();
    EXPECT_EQ(defaults->object("General.OutputDirectory.Path"), std::nullopt);
    EXPECT_EQ(general().outputDirectoryBookmark->get(), bookmark);
    EXPECT_EQ(general().accessibleURL(std::nullopt), std::nullopt);
    // Plain paths need no grant: any path comes back as it is.
    EXPECT_EQ(general().accessibleURL(fs::path("/elsewhere/a.gif")), Path(fs::path("/elsewhere/a.gif")));
}

TEST_F(OutputDirectoryTest, AFileIsNotADirectoryWhenValidating)
{
    auto file = fs::path(home.path()) / "notes.txt";
    std::ofstream(file) << "x";
    general().outputDirectoryURL->set(file);

    EXPECT_EQ(general().outputDirectory(true, true), std::nullopt);
    EXPECT_TRUE(logged("ERROR", "Cannot start accessing output directory at: ~/notes.txt \u2013 not a directory."));
    EXPECT_FALSE(logged("ERROR", "Cannot start accessing output directory at: ~/notes.txt \u2013 directory is not writable."));

    log->collector->clear();
    EXPECT_EQ(general().outputDirectory(true, false), Path(file));
    EXPECT_EQ(logLines().size(), 1u);
    EXPECT_TRUE(logged("INFO", "Accessing output directory at: ~/notes.txt."));
    // A failed look-up leaves the preference as it was.
    EXPECT_EQ(storedPath(), "~/notes.txt");
}

TEST_F(OutputDirectoryTest, AUsableFolderIsHandedOutWithAnInfoLine)
{
    auto exports = folder("Exports");
    general().outputDirectoryURL->set(exports);
    EXPECT_EQ(general().outputDirectory(true, true), Path(exports));
    EXPECT_EQ(logLines().size(), 1u);
    EXPECT_TRUE(logged("INFO", "Accessing output directory at: ~/Exports."));
}

// Root may write anywhere, so the check runs as an unprivileged user (setpriv) when the
// tests run as root: the test starts itself again as "nobody" with the folder to check.
TEST_F(OutputDirectoryTest, AReadOnlyFolderIsNotWritable)
{
    auto const expected = [](const std::string& shown) {
        return "Cannot start accessing output directory at: " + shown + " \u2013 directory is not writable.";
    };
    if (auto const* probe = std::getenv(readOnlyProbe)) {
        general().outputDirectoryURL->set(fs::path(probe));
        EXPECT_EQ(general().outputDirectory(true, true), std::nullopt);
        EXPECT_TRUE(logged("ERROR", expected(probe)));
        return;
    }
    auto readOnly = folder("ReadOnly");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec);
    if (::geteuid() != 0) {
        general().outputDirectoryURL->set(readOnly);
        EXPECT_EQ(general().outputDirectory(true, true), std::nullopt);
        EXPECT_TRUE(logged("ERROR", expected("~/ReadOnly")));
        return;
    }
    fs::permissions(home.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
    auto const self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> unprivileged { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--" };
    auto command = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), unprivileged.begin(), unprivileged.end());
        return arguments;
    };
    if (support::run(command({ self, "--gtest_list_tests", "--gtest_filter=NoSuchTest" })) != 0)
        GTEST_SKIP() << "Cannot run this test binary as an unprivileged user through setpriv here.";
    ::setenv(readOnlyProbe, readOnly.c_str(), 1);
    auto const status = support::run(command({ self, "--gtest_filter=OutputDirectoryTest.AReadOnlyFolderIsNotWritable" }));
    ::unsetenv(readOnlyProbe);
    EXPECT_EQ(status, 0) << "the unprivileged run found the folder writable or logged another line";
}

TEST_F(OutputDirectoryTest, ValidatedPassesOnlyExistingDirectories)
{
    auto gone = fs::path(home.path()) / "Gone";
    general().outputDirectoryURL->set(gone);
    EXPECT_EQ(general().outputDirectoryURL->validated()->get(), std::nullopt);
    EXPECT_EQ(general().outputDirectoryURL->get(), Path(gone));

    auto exports = folder("Exports");
    general().outputDirectoryURL->validated()->set(exports);
    EXPECT_EQ(storedPath(), "~/Exports");
    EXPECT_EQ(general().outputDirectoryURL->validated()->get(), Path(exports));

    general().outputDirectoryURL->validated()->set(gone);
    EXPECT_EQ(defaults->object("General.OutputDirectory.Path"), std::nullopt);
}

TEST_F(OutputDirectoryTest, ObserversHearEachWriteOnceAsReadBack)
{
    std::vector<Path> heard;
    auto observation = general().outputDirectoryURL->observe([&](const Path& path) { heard.push_back(path); });
    ASSERT_NE(observation, nullptr);
    general().outputDirectoryURL->set(fs::path(home.path() + "/Exports/"));
    general().outputDirectoryPath->set("~/Movies");
    general().outputDirectoryURL->clear();
    observation->dispose();
    general().outputDirectoryURL->set(fs::path("/srv"));
    EXPECT_EQ(heard, (std::vector<Path> { fs::path(home.path()) / "Exports/", fs::path(home.path()) / "Movies", std::nullopt }));
}

}}
}
