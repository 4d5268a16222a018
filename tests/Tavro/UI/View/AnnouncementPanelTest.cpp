#include "Tavro/UI/View/Library/View.Library.Announcement.hpp"

#include "AnnouncementTestSupport.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Announcement/Announcement.Feedback.hpp"

#include "Brevane/AnnouncementCenter.hpp"
#include "Brevane/UserDefaultsAnnouncementStore.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Shared/Build.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::foundation::PropertyList;
using shared::Build;
using Feedback = tavro::FeedbackAnnouncement::Attribute;

using tavro::test::OtherAnnouncement;
using tavro::test::passPresentationDelay;

// The feedback panel as far as the announcement panel sees it: a view and the answers.
class StubPanel final : public platform::ui::ViewController, public tavro::FeedbackAnnouncementPanel {
public:
    Answer didLike() const override { return like.output; }
    Answer didDislike() const override { return like.output; }
    Answer didIgnore() const override { return like.output; }
    Answer::Pipe like = Answer::pipe();
};

// The application's center emptied of feedback announcements and ready ones, before
// and after each test, with user defaults of the test's own.
class AnnouncementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::WidgetApplication::application();
        platform::ui::Storyboard::registerProvider("library", [](platform::ui::Storyboard& storyboard) {
            storyboard.addScene("FeedbackAnnouncementViewController", [](platform::ui::Storyboard&) {
                return std::static_pointer_cast<QObject>(platform::ui::ViewController::make<StubPanel>());
            });
        });
        clearCenter();
        launch.emplace();
    }

    void TearDown() override
    {
        for (auto const& open : platform::ui::Application::shared().windows())
            open->close();
        clearCenter();
        // The application's scenes again, in place of the stub.
        tavro::registerStoryboards();
    }

    static void clearCenter() { tavro::test::clearAnnouncementCenter(); }

    // A view model of this test's launch, in a build of `distribution`.
    std::shared_ptr<tavro::BoundAnnouncementViewModel> makeModel(Build::Distribution distribution = Build::Distribution::directDownload)
    {
        return tavro::BoundAnnouncementViewModel::make(defaults, version, distribution, *launch);
    }

    static std::vector<std::shared_ptr<tavro::FeedbackAnnouncement>> feedbackAnnouncements()
    {
        std::vector<std::shared_ptr<tavro::FeedbackAnnouncement>> found;
        for (auto const& each : brevane::AnnouncementCenter::defaultInstance()->announcements().registered) {
            if (auto feedback = std::dynamic_pointer_cast<tavro::FeedbackAnnouncement>(each))
                found.push_back(feedback);
        }
        return found;
    }

    std::size_t launchDates() const
    {
        auto const dates = launchStore->get<PropertyList::Array>(Feedback::launchDates);
        return dates ? dates->size() : 0;
    }

    support::TemporaryDirectory directory;
    std::shared_ptr<platform::foundation::UserDefaults> defaults = platform::foundation::UserDefaults::make(directory.path() + "/defaults.plist");
    std::shared_ptr<brevane::UserDefaultsAnnouncementStore> launchStore = brevane::UserDefaultsAnnouncementStore::make(defaults, "Announcement");
    std::shared_ptr<brevane::UserDefaultsAnnouncementStore> feedbackStore = brevane::UserDefaultsAnnouncementStore::make(defaults, "Announcement.Feedback");
    // The application version the feedback announcement compares with.
    std::optional<std::string> version = "2.0";
    // A new one at each set-up, as a new process would have.
    std::optional<tavro::AnnouncementLaunch> launch;
};

class AnnouncementViewModel : public AnnouncementTest { };

TEST_F(AnnouncementViewModel, OnlyStoreAndDevelopmentBuildsRecordTheLaunchAndSchedule)
{
    struct Case {
        Build::Distribution distribution;
        bool asks;
    };
    for (auto const& entry : std::vector<Case> {
             { Build::Distribution::development, true },
             { Build::Distribution::appStore, true },
             { Build::Distribution::directDownload, false },
             { Build::Distribution::subscriptionStore, false },
         }) {
        SCOPED_TRACE(Build::description(entry.distribution));
        TearDown();
        SetUp();
        defaults->removeObject("Announcement");
        auto const model = makeModel(entry.distribution);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(launchDates(), entry.asks ? 1u : 0u);
        EXPECT_EQ(feedbackAnnouncements().size(), entry.asks ? 1u : 0u);
        if (!entry.asks) {
            EXPECT_FALSE(defaults->object("Announcement"));
        } else {
            EXPECT_EQ(feedbackStore->get<std::string>(Feedback::version), "2.0");
        }
    }
}

TEST_F(AnnouncementViewModel, OneProcessRecordsOneLaunchWhateverTheNumberOfLibraries)
{
    auto const first = makeModel(Build::Distribution::development);
    auto const second = makeModel(Build::Distribution::development);
    EXPECT_EQ(launchDates(), 1u);
    EXPECT_EQ(feedbackAnnouncements().size(), 1u);
    EXPECT_EQ(feedbackStore->get<std::int64_t>(Feedback::skipCount), 2);
}

TEST_F(AnnouncementViewModel, TheBaseDeliversNothingAndTheBoundOneGoesThroughTheCenter)
{
    auto const [ready, input] = tavro::AnnouncementViewModel::Ready::pipe();
    tavro::AnnouncementViewModel base(ready);
    auto const other = OtherAnnouncement::make();
    brevane::AnnouncementCenter::defaultInstance()->schedule(other);
    ASSERT_TRUE(support::pumpUntil([&] { return !brevane::AnnouncementCenter::defaultInstance()->announcements().ready.empty(); }, 60s));
    EXPECT_EQ(base.deliver(), nullptr);
    EXPECT_FALSE(base.deliver([](brevane::Announcement&) { return std::optional<tavro::AnnouncementViewModel::Controller>(nullptr); }));

    auto const bound = makeModel();
    int readyCount = 0;
    auto const counting = bound->announcementIsReady().observeValues([&](const platform::reactive::Unit&) { ++readyCount; });
    EXPECT_FALSE(bound->deliver([](brevane::Announcement&) { return std::optional<tavro::AnnouncementViewModel::Controller>(); }));
    EXPECT_EQ(bound->deliver(), other);
    EXPECT_EQ(bound->deliver(), nullptr);
    brevane::AnnouncementCenter::defaultInstance()->unschedule(other);
    brevane::AnnouncementCenter::defaultInstance()->schedule(other);
    ASSERT_TRUE(support::pumpUntil([&] { return readyCount == 1; }, 60s));
    counting->dispose();
}

// A library host shown in a window, its announcement panel controller bound to a view
// model of the test's defaults; the feedback announcement is scheduled by the test,
// due at once.
class AnnouncementPanel : public AnnouncementTest {
protected:
    void SetUp() override
    {
        AnnouncementTest::SetUp();
        window = platform::ui::Window::make(QRect(0, 0, 360, 200), platform::ui::styleMask::titled);
        host = new tavro::LibraryAnnouncementPanelView;
        window->setContentView(host);
        panel = tavro::AnnouncementPanelViewController::make(host);
        panel->setModel(makeModel());
    }

    void TearDown() override
    {
        panel.reset();
        AnnouncementTest::TearDown();
    }

    void showWindow()
    {
        window->orderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, 60s));
    }

    std::shared_ptr<tavro::FeedbackAnnouncement> scheduleDue() { return tavro::test::scheduleDueFeedback(feedbackStore); }

    static bool isReady(const std::shared_ptr<brevane::Announcement>& announcement) { return tavro::test::isReadyInCenter(announcement); }

    std::shared_ptr<platform::ui::Window> window;
    tavro::LibraryAnnouncementPanelView* host = nullptr;
    std::shared_ptr<tavro::AnnouncementPanelViewController> panel;
};

TEST_F(AnnouncementPanel, AReadyAnnouncementWaitsForTheFirstAppearance)
{
    auto const announcement = scheduleDue();
    ASSERT_TRUE(support::pumpUntil([&] { return isReady(announcement); }, 60s));
    // Nothing comes while the library has not appeared.
    passPresentationDelay();
    EXPECT_TRUE(host->controllers().empty());
    EXPECT_TRUE(isReady(announcement));

    // Started before the appearance, where the delay begins: a lower bound that holds
    // however long showing the window takes.
    QElapsedTimer clock;
    clock.start();
    showWindow();
    ASSERT_TRUE(support::pumpUntil([&] { return !host->controllers().empty(); }, 60s));
    auto const waited = clock.elapsed();
    EXPECT_GE(waited, 200);
    ASSERT_EQ(host->controllers().size(), 1u);
    EXPECT_EQ(host->controllers().front(), announcement->viewController());
    EXPECT_FALSE(isReady(announcement));
}

TEST_F(AnnouncementPanel, AnAnnouncementReadyAfterTheAppearanceFollowsItsNotification)
{
    showWindow();
    passPresentationDelay();
    EXPECT_TRUE(host->controllers().empty());
    QElapsedTimer clock;
    auto const notified = panel->model()->announcementIsReady().observeValues([&](const platform::reactive::Unit&) { clock.start(); });
    auto const announcement = scheduleDue();
    ASSERT_TRUE(support::pumpUntil([&] { return !host->controllers().empty(); }, 60s));
    ASSERT_TRUE(clock.isValid());
    EXPECT_GE(clock.elapsed(), 200);
    notified->dispose();
    EXPECT_EQ(host->controllers(), std::vector<tavro::LibraryPanelView::Controller> { announcement->viewController() });

    // Delivered again while shown: the same controller, arranged once.
    brevane::AnnouncementCenter::defaultInstance()->isReady(*announcement);
    passPresentationDelay();
    EXPECT_FALSE(isReady(announcement));
    EXPECT_EQ(host->controllers().size(), 1u);
    EXPECT_EQ(host->stackView()->arrangedSubviews().size(), 1u);

    // Dismissed, then shown again: the center has nothing ready and nothing comes.
    announcement->viewController()->dismissController(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return host->controllers().empty(); }, 60s));
    window->orderOut(nullptr);
    showWindow();
    passPresentationDelay();
    EXPECT_TRUE(host->controllers().empty());
}

TEST_F(AnnouncementPanel, AnAnnouncementOfAnotherClassGivesNoPanelAndStaysReady)
{
    showWindow();
    auto const other = OtherAnnouncement::make();
    brevane::AnnouncementCenter::defaultInstance()->schedule(other);
    ASSERT_TRUE(support::pumpUntil([&] { return isReady(other); }, 60s));
    passPresentationDelay();
    EXPECT_TRUE(host->controllers().empty());
    EXPECT_TRUE(isReady(other));
}

TEST_F(AnnouncementPanel, AGoneModelOrControllerEndsTheBindingSilently)
{
    auto const announcement = scheduleDue();
    ASSERT_TRUE(support::pumpUntil([&] { return isReady(announcement); }, 60s));
    std::weak_ptr<tavro::AnnouncementPanelViewController> weak = panel;
    showWindow();
    panel.reset();
    EXPECT_TRUE(weak.expired());
    passPresentationDelay();
    EXPECT_TRUE(host->controllers().empty());
}

}}
