#include "Platform/System/LoginItems.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;

class LoginItems : public ::testing::Test {
protected:
    fs::path autostart() const { return fs::path(directory.path()) / "autostart"; }

    void writeEntry(const std::string& name, const std::string& text) const
    {
        fs::create_directories(autostart());
        std::ofstream(autostart() / name) << text;
    }

    std::map<std::string, bool> jobsByLabel(const platform::system::LoginItems& items) const
    {
        std::map<std::string, bool> found;
        auto const jobs = items.jobs();
        EXPECT_TRUE(jobs);
        for (auto const& job : jobs.value_or(std::vector<platform::foundation::PropertyList::Dictionary>())) {
            auto const label = job.find("Label")->as<std::string>();
            auto const onDemand = job.find("OnDemand")->as<bool>();
            found[label.value_or("?")] = onDemand.value_or(false);
        }
        return found;
    }

    static std::string read(const fs::path& file)
    {
        std::ifstream stream(file);
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    support::TemporaryDirectory directory;
};

TEST_F(LoginItems, JobsAreTheDesktopEntriesOfTheFolder)
{
    auto const items = platform::system::LoginItems::make(autostart());
    EXPECT_EQ(jobsByLabel(*items), (std::map<std::string, bool> {}));

    writeEntry("plain.desktop", "[Desktop Entry]\nType=Application\nExec=plain\n");
    writeEntry("hidden.desktop", "[Desktop Entry]\nHidden=true\n");
    writeEntry("notHidden.desktop", "[Desktop Entry]\nHidden = false\n");
    writeEntry("off.desktop", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n");
    writeEntry("on.desktop", "# comment\n[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n");
    writeEntry("otherGroup.desktop", "[Desktop Entry]\nType=Application\n[Desktop Action New]\nHidden=true\n");
    writeEntry("notes.txt", "[Desktop Entry]\n");
    writeEntry(".desktop", "[Desktop Entry]\n");

    EXPECT_EQ(jobsByLabel(*items), (std::map<std::string, bool> {
        { "plain", true },
        { "hidden", false },
        { "notHidden", true },
        { "off", false },
        { "on", true },
        { "otherGroup", true },
    }));
}

TEST_F(LoginItems, EnablingWritesAnEntryThatStartsTheProgram)
{
    auto const items = platform::system::LoginItems::make(autostart(), "/tmp/t/a b%c");
    ASSERT_TRUE(items->setEnabled(true, "com.tavro.studio.agent"));
    auto const file = autostart() / "com.tavro.studio.agent.desktop";
    EXPECT_EQ(read(file),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Tavro 2\n"
        "Exec=\"/tmp/t/a b%%c\"\n"
        "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(jobsByLabel(*items), (std::map<std::string, bool> { { "com.tavro.studio.agent", true } }));
    // Writing again replaces the entry whole, leaving no temporary beside it.
    ASSERT_TRUE(items->setEnabled(true, "com.tavro.studio.agent"));
    EXPECT_EQ(std::distance(fs::directory_iterator(autostart()), fs::directory_iterator()), 1);

    ASSERT_TRUE(items->setEnabled(false, "com.tavro.studio.agent"));
    EXPECT_FALSE(fs::exists(file));
    // Nothing left to remove still counts as done.
    EXPECT_TRUE(items->setEnabled(false, "com.tavro.studio.agent"));
}

TEST_F(LoginItems, ProgramPathIsQuotedByTheDesktopEntryRules)
{
    struct Case {
        const char* program;
        const char* exec;
    };
    Case const cases[] = {
        { "/usr/bin/tavro", R"(Exec="/usr/bin/tavro")" },
        { "/tmp/t/a b%c", R"(Exec="/tmp/t/a b%%c")" },
        { "/x/a\"b", R"(Exec="/x/a\\"b")" },
        { "/x/$HOME`id`", R"(Exec="/x/\\$HOME\\`id\\`")" },
        { "/x/a\\b", R"(Exec="/x/a\\\\b")" },
        { "/x/line\nExec=evil", R"(Exec="/x/line\nExec=evil")" },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.program);
        auto const text = platform::system::LoginItems::desktopEntry(entry.program);
        EXPECT_NE(text.find(std::string("\n") + entry.exec + "\n"), std::string::npos) << text;
        // One line per key: nothing in the path can add a key of its own.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    }
}

TEST_F(LoginItems, RunningProgramIsRegisteredByDefault)
{
    auto const items = platform::system::LoginItems::make(autostart());
    ASSERT_TRUE(items->setEnabled(true, "agent"));
    auto const text = read(autostart() / "agent.desktop");
    EXPECT_NE(text.find("Exec=\"" + fs::read_symlink("/proc/self/exe").string() + "\"\n"), std::string::npos) << text;
}

TEST_F(LoginItems, RefusedChangesAnswerFalse)
{
    // A file where the folder should be refuses every change, whoever runs the test.
    std::ofstream(autostart()) << "in the way";
    auto const items = platform::system::LoginItems::make(autostart(), "/usr/bin/tavro");
    EXPECT_FALSE(items->setEnabled(true, "agent"));
    EXPECT_FALSE(items->setEnabled(false, "agent"));
    EXPECT_EQ(items->jobs(), std::nullopt);
}

TEST_F(LoginItems, IdentifiersMustBePlainFileNames)
{
    auto const items = platform::system::LoginItems::make(autostart(), "/usr/bin/tavro");
    for (auto identifier : { "", "../agent", "a/b", ".hidden" }) {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(items->setEnabled(true, identifier));
        EXPECT_FALSE(items->setEnabled(false, identifier));
    }
    EXPECT_FALSE(fs::exists(autostart()));
    EXPECT_FALSE(fs::exists(fs::path(directory.path()) / "agent.desktop"));
}

TEST_F(LoginItems, FolderFollowsTheEnvironment)
{
    auto const saved = std::getenv("XDG_CONFIG_HOME");
    std::optional<std::string> const previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", directory.path().c_str(), 1);
    EXPECT_EQ(platform::system::LoginItems::make()->folder(), autostart());
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(platform::system::LoginItems::make()->folder().filename(), "autostart");
    EXPECT_EQ(platform::system::LoginItems::make()->folder().parent_path().filename(), ".config");
    if (previous)
        ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}}
