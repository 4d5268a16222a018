#include "ApplicationTestSupport.hpp"
#include "PreferencesTestSupport.hpp"

#include "Platform/System/Updater.hpp"
#include "Shared/MainBundle.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/Recording.Session.hpp"
#include "Support/WidgetApplication.hpp"

#include <algorithm>
#include <string>

namespace tavro {
namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::PropertyList;

std::shared_ptr<petrin::Bundle> bundle(const std::string& shortVersion, const std::string& version)
{
    PropertyList::Dictionary dictionary;
    dictionary.set("CFBundleIdentifier", "com.tavro.studio");
    dictionary.set("CFBundleShortVersionString", shortVersion);
    dictionary.set("CFBundleVersion", version);
    return petrin::Bundle::make(std::optional(std::move(dictionary)));
}

class ApplicationUpdate : public test::PreferencesTest {
protected:
    void SetUp() override
    {
        support::WidgetApplication::application();
        PreferencesTest::SetUp();
        shared::setMainBundle(bundle("2.6.1", "20601.345"));
        application = test::CountingApplication::make();
        platform::system::Updater::shared().setFeedBase("https://updates.tavro.example/feed");
    }
    void TearDown() override
    {
        application.reset();
        platform::system::Updater::shared().setFeedBase("");
        shared::setMainBundle(nullptr);
        PreferencesTest::TearDown();
    }

    std::shared_ptr<test::CountingApplication> application;
};

TEST_F(ApplicationUpdate, ChecksWaitWhileASessionExists)
{
    auto manager = vistrel::ScreenRecordingSessionManager::defaultInstance();
    ASSERT_TRUE(manager->sessions().empty());
    EXPECT_TRUE(application->mayCheckForUpdates());
    auto session = vistrel::ScreenRecordingSession::make({}, nullptr, nullptr, std::nullopt);
    manager->add(session);
    EXPECT_FALSE(application->mayCheckForUpdates());
    manager->remove(session);
    EXPECT_TRUE(application->mayCheckForUpdates());
}

TEST_F(ApplicationUpdate, TheFeedAsksForPrereleasesForAPrereleaseBuildOrOnRequest)
{
    struct Case {
        const char* shortVersion;
        const char* version;
        bool preference;
        const char* expected;
    };
    for (auto [shortVersion, version, preference, expected] : {
             Case { "2.6.1", "20601.345", false, "https://updates.tavro.example/feed?prereleases=false" },
             Case { "2.6.1", "20601.345", true, "https://updates.tavro.example/feed?prereleases=true" },
             Case { "2.7.0-beta", "20700.3", false, "https://updates.tavro.example/feed?prereleases=true" },
             Case { "2.7.0-beta", "20700.3", true, "https://updates.tavro.example/feed?prereleases=true" },
         }) {
        SCOPED_TRACE(std::string(shortVersion) + (preference ? " opted in" : ""));
        shared::setMainBundle(bundle(shortVersion, version));
        Preferences::update().includePreReleases->set(preference);
        EXPECT_EQ(application->feedURLString(), expected);
    }
}

TEST_F(ApplicationUpdate, AnAbortIsLoggedAsAnError)
{
    application->didAbort(platform::system::UpdaterError(platform::system::UpdaterError::Kind::status, "The update feed answered with status 500."));
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[ERROR] The update feed answered with status 500."), std::string::npos) << lines[0];
}

TEST_F(ApplicationUpdate, VersionsAreShownWithTheirBuildInParentheses)
{
    auto display = application->versionDisplay();
    ASSERT_TRUE(display);
    std::string newVersion = "2.7.0+12";
    std::string current = "whatever the updater thought";
    display->format(newVersion, current);
    EXPECT_EQ(newVersion, "2.7.0 (12)");
    EXPECT_EQ(current, "2.6.1 (345)");
    EXPECT_TRUE(logLines().empty());

    newVersion = "banana";
    current = "2.6.1+345";
    display->format(newVersion, current);
    EXPECT_EQ(newVersion, "banana");
    EXPECT_EQ(current, "2.6.1 (345)");
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[ERROR] Failed to parse version banana with error: "), std::string::npos) << lines[0];
}

TEST_F(ApplicationUpdate, WithoutABuildVersionTheCurrentTextIsParsed)
{
    shared::setMainBundle(petrin::Bundle::make(std::optional(PropertyList::Dictionary())));
    auto display = application->versionDisplay();
    std::string newVersion = "2.7.0+12";
    std::string current = "2.6.1+345";
    display->format(newVersion, current);
    EXPECT_EQ(current, "2.6.1 (345)");
    newVersion = "2.7.0+12";
    current = "not a version";
    display->format(newVersion, current);
    EXPECT_EQ(newVersion, "2.7.0 (12)");
    EXPECT_EQ(current, "not a version");
    auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("[ERROR] Failed to parse version not a version with error: ") != std::string::npos; }), 1);
}

TEST_F(ApplicationUpdate, TheScheduleMakesTheApplicationTheUpdatersDelegate)
{
    auto& updater = platform::system::Updater::shared();
    updater.setFeedBase("");
    application->scheduleUpdates();
    EXPECT_EQ(updater.delegate().get(), static_cast<platform::system::UpdaterDelegate*>(application.get()));
    EXPECT_EQ(updater.updateCheckInterval(), std::chrono::hours(6));
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    EXPECT_EQ(updater.currentVersion(), "2.6.1+345");
    updater.setAutomaticallyChecksForUpdates(false);
}

}}
}
