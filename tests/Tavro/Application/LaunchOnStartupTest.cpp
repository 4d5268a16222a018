#include "Tavro/Application/Preferences.General.LaunchOnStartup.hpp"

#include "Platform/System/LoginItems.hpp"
#include "PreferencesTestSupport.hpp"
#include "Shared/MainBundle.hpp"
#include "Shared/SharedTestSupport.hpp"

#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using platform::foundation::PropertyList;
using tavro::Preferences;

class LaunchOnStartup : public tavro::test::PreferencesTest {
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        platform::system::LoginItems::setShared(platform::system::LoginItems::make(autostart(), "/tmp/t/a b%c"));
    }

    void TearDown() override
    {
        platform::system::LoginItems::setShared(nullptr);
        shared::setMainBundle(nullptr);
        PreferencesTest::TearDown();
    }

    fs::path autostart() const { return fs::path(config.path()) / "autostart"; }
    fs::path entry() const { return autostart() / "com.tavro.studio.agent.desktop"; }

    static std::string read(const fs::path& file)
    {
        std::ifstream stream(file);
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    const std::shared_ptr<sturdel::MutableDefaulting<bool>>& launchOnStartup() const
    {
        return Preferences::general().launchOnStartup;
    }
};

TEST_F(LaunchOnStartup, ReadsTheAutostartEntry)
{
    EXPECT_EQ(Preferences::General::LaunchOnStartup::agentBundleIdentifier(), "com.tavro.studio.agent");
    EXPECT_FALSE(launchOnStartup()->get());
    // The key alone does not say the application starts at login.
    defaults->set("General.LaunchOnStartup", PropertyList(true));
    EXPECT_FALSE(launchOnStartup()->get());

    fs::create_directories(autostart());
    std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nHidden=true\n";
    EXPECT_FALSE(launchOnStartup()->get());
    std::ofstream(entry()) << "[Desktop Entry]\nType=Application\n";
    EXPECT_TRUE(launchOnStartup()->get());
}

TEST_F(LaunchOnStartup, WritingRegistersAndStores)
{
    std::vector<bool> heard;
    auto observation = launchOnStartup()->observe([&](bool value) { heard.push_back(value); });

    launchOnStartup()->set(true);
    ASSERT_TRUE(fs::exists(entry()));
    EXPECT_NE(read(entry()).find("\nExec=\"/tmp/t/a b%%c\"\n"), std::string::npos);
    EXPECT_EQ(defaults->object("General.LaunchOnStartup"), PropertyList(true));
    EXPECT_TRUE(launchOnStartup()->get());

    launchOnStartup()->setUnwrapped(std::nullopt);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(defaults->object("General.LaunchOnStartup"), std::nullopt);
    EXPECT_FALSE(launchOnStartup()->get());
    EXPECT_EQ(heard, (std::vector<bool> { true, false }));
    EXPECT_TRUE(logLines().empty());
    observation->dispose();
}

TEST_F(LaunchOnStartup, WithoutBundleIdentifierNothingChanges)
{
    platform::foundation::PropertyList::Dictionary info;
    info.set("CFBundleName", "Tavro 2");
    shared::setMainBundle(petrin::Bundle::make(std::optional(info)));
    EXPECT_EQ(Preferences::General::LaunchOnStartup::agentBundleIdentifier(), std::nullopt);
    launchOnStartup()->set(true);
    EXPECT_FALSE(fs::exists(autostart()));
    EXPECT_EQ(defaults->object("General.LaunchOnStartup"), std::nullopt);
    EXPECT_FALSE(launchOnStartup()->get());
}

TEST_F(LaunchOnStartup, RefusedRegistrationStoresTheRealState)
{
    // A file where the folder should be refuses the entry, whoever runs the test.
    std::ofstream(autostart()) << "in the way";
    std::vector<bool> heard;
    auto observation = launchOnStartup()->observe([&](bool value) { heard.push_back(value); });
    launchOnStartup()->set(true);
    EXPECT_EQ(defaults->object("General.LaunchOnStartup"), PropertyList(false));
    EXPECT_EQ(heard, (std::vector<bool> { false }));
    auto const lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[ERROR] Failed to enable login item for identifier: com.tavro.studio.agent\n"), std::string::npos) << lines[0];
    observation->dispose();
}

TEST_F(LaunchOnStartup, ReadOnlyFolderKeepsTheRealState)
{
    if (::geteuid() == 0) {
        auto const status = shared::test::rerunWithoutRoot();
        if (!status)
            GTEST_SKIP() << "root may change a read-only folder, and cannot become another user here";
        EXPECT_EQ(*status, 0) << "the same test, run as nobody";
        return;
    }
    fs::create_directories(autostart());
    fs::permissions(autostart(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    launchOnStartup()->set(true);
    EXPECT_EQ(defaults->object("General.LaunchOnStartup"), PropertyList(false));
    EXPECT_FALSE(launchOnStartup()->get());

    // An entry that cannot be removed keeps reporting on.
    fs::permissions(autostart(), fs::perms::owner_all, fs::perm_options::replace);
    launchOnStartup()->set(true);
    ASSERT_TRUE(fs::exists(entry()));
    fs::permissions(autostart(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    launchOnStartup()->set(false);
    fs::permissions(autostart(), fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(defaults->object("General.LaunchOnStartup"), PropertyList(true));
    EXPECT_TRUE(launchOnStartup()->get());

    std::vector<std::string> errors;
    for (auto const& line : logLines()) {
        if (line.find("[ERROR] ") != std::string::npos)
            errors.push_back(line.substr(line.find("[ERROR] ") + 8));
    }
    EXPECT_EQ(errors, (std::vector<std::string> {
        "Failed to enable login item for identifier: com.tavro.studio.agent\n",
        "Failed to disable login item for identifier: com.tavro.studio.agent\n",
    }));
}

}}
