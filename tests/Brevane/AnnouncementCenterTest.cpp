#include "Brevane/AnnouncementCenter.hpp"
#include "Brevane/RestorableAnnouncement.hpp"
#include "Brevane/UserDefaultsAnnouncementStore.hpp"

#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Support/EventLoop.hpp"

#include "Support/LogCollector.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

// Named, as its logged type name is checked: the same whatever unit the file is built in.
namespace announcementcentertest {

// Schedules itself with a delay when asked, or stays unscheduled; counts deliveries.
class Timed : public brevane::Announcement {
public:
    static std::shared_ptr<Timed> make(std::optional<double> delay)
    {
        auto timed = std::shared_ptr<Timed>(new Timed());
        timed->delay = delay;
        return timed;
    }
    void schedule() override
    {
        if (delay)
            scheduleWithDelay(*delay);
    }
    void didDeliver() override { ++deliveries; }

    std::optional<double> delay;
    int deliveries = 0;
};

}

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using brevane::Announcement;
using brevane::AnnouncementCenter;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;
using announcementcentertest::Timed;

// A center of the test's own, so that tests sharing a process never share state
// through the default center; some cases need a second one.
class OtherCenter final : public AnnouncementCenter {
public:
    static std::shared_ptr<AnnouncementCenter> make() { return std::shared_ptr<AnnouncementCenter>(new OtherCenter()); }
};

class AnnouncementCenterTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        EventLoopTest::SetUp();
        internal::Logger::setDefaultInstance(internal::Logger::make(true, lines));
        token = NotificationCenter::defaultCenter().addObserver({}, center, nullptr, [this](const Notification& n) {
            auto const announcement = std::any_cast<std::shared_ptr<Announcement>>(n.userInfo.at("announcement"));
            posted.push_back(n.name + " " + announcement->description());
        });
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }

    // The messages of the logged lines, without time stamps.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> result;
        std::regex const line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[INFO\] (.*)\n$)");
        for (auto const& text : lines->lines()) {
            std::smatch match;
            if (std::regex_match(text, match, line))
                result.push_back(match[1]);
            else
                result.push_back("unexpected: " + text);
        }
        return result;
    }

    std::shared_ptr<support::LogCollector> lines = support::LogCollector::make();
    std::shared_ptr<AnnouncementCenter> center = OtherCenter::make();
    NotificationCenter::Token token;
    std::vector<std::string> posted;
};

std::string const scheduled = "AnnouncementCenterAnnouncementDidScheduleNotification";
std::string const unscheduled = "AnnouncementCenterAnnouncementDidUnscheduleNotification";
std::string const ready = "AnnouncementCenterAnnouncementIsReadyNotification";

TEST_F(AnnouncementCenterTest, ANewAnnouncementAndTheDefaultCenter)
{
    auto const announcement = Announcement::make();
    EXPECT_FALSE(announcement->isScheduled());
    EXPECT_EQ(announcement->center(), nullptr);
    EXPECT_EQ(AnnouncementCenter::defaultInstance(), AnnouncementCenter::defaultInstance());
    EXPECT_EQ(announcement->description(), "brevane::Announcement");
}

TEST_F(AnnouncementCenterTest, SchedulingLogsTheDelayInMinutesAndSeconds)
{
    auto const announcement = Timed::make(125.5);
    center->schedule(announcement);
    EXPECT_TRUE(announcement->isScheduled());
    EXPECT_EQ(announcement->center(), center);
    EXPECT_EQ(center->announcements().registered.size(), 1u);
    EXPECT_EQ(messages(), (std::vector<std::string> {"announcementcentertest::Timed is scheduled in 2 minutes and 5 seconds."}));
    EXPECT_EQ(posted, (std::vector<std::string> {scheduled + " announcementcentertest::Timed"}));

    lines->clear();
    auto const undated = Announcement::make();
    center->didSchedule(*undated);
    EXPECT_EQ(messages(), (std::vector<std::string> {"brevane::Announcement is scheduled in -1 minutes and -1 seconds."}));
    center->unschedule(announcement);
}

TEST_F(AnnouncementCenterTest, ScheduleIsIgnoredWhileScheduledAndAHookMayLeaveItUnscheduled)
{
    auto const other = OtherCenter::make();
    auto const announcement = Timed::make(60);
    center->schedule(announcement);
    other->schedule(announcement);
    EXPECT_EQ(announcement->center(), center) << "not even the center changes";
    other->unschedule(announcement);
    EXPECT_TRUE(announcement->isScheduled()) << "only its own center unschedules it";

    auto const idle = Timed::make(std::nullopt);
    center->schedule(idle);
    EXPECT_EQ(idle->center(), center);
    EXPECT_FALSE(idle->isScheduled());
    center->unschedule(announcement);
}

TEST_F(AnnouncementCenterTest, APastDateBecomesReadyAtTheNextPassAndStaysScheduled)
{
    auto const announcement = Timed::make(-5);
    center->schedule(announcement);
    EXPECT_TRUE(center->announcements().ready.empty());
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return !center->announcements().ready.empty(); }, 60s));
    EXPECT_TRUE(announcement->isScheduled());
    EXPECT_EQ(messages().back(), "announcementcentertest::Timed is ready.");
    EXPECT_EQ(posted, (std::vector<std::string> {scheduled + " announcementcentertest::Timed", ready + " announcementcentertest::Timed"}));

    posted.clear();
    center->schedule(announcement);
    EXPECT_TRUE(posted.empty()) << "a second schedule does nothing until unscheduled";
    center->unschedule(announcement);
    EXPECT_TRUE(posted.empty()) << "the fired timer is no longer valid: nothing to report";
    EXPECT_FALSE(announcement->isScheduled());
}

TEST_F(AnnouncementCenterTest, TheSameDateAgainArmsNothingAndReschedulingReportsBoth)
{
    auto const announcement = Timed::make(60);
    center->schedule(announcement);
    posted.clear();
    lines->clear();
    announcement->setScheduleDate(announcement->scheduleDate());
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(lines->lines().empty());

    announcement->scheduleWithDelay(120);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], unscheduled + " announcementcentertest::Timed");
    EXPECT_EQ(posted[1], scheduled + " announcementcentertest::Timed");
    EXPECT_EQ(messages().front(), "announcementcentertest::Timed is unscheduled.");
    center->unschedule(announcement);
}

TEST_F(AnnouncementCenterTest, ReadinessNeedsRegistrationAndHappensOnce)
{
    auto const stranger = Announcement::make();
    center->isReady(*stranger);
    EXPECT_TRUE(center->announcements().ready.empty());

    auto const announcement = Announcement::make();
    center->registerAnnouncement(announcement);
    center->registerAnnouncement(announcement);
    EXPECT_EQ(center->announcements().registered.size(), 1u);
    EXPECT_EQ(announcement->center(), center);
    announcement->isReady();
    announcement->isReady();
    EXPECT_EQ(center->announcements().ready.size(), 1u);
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(AnnouncementCenterTest, RegisteringWithAnotherCenterMovesTheAnnouncement)
{
    auto const other = OtherCenter::make();
    auto const announcement = Announcement::make();
    center->registerAnnouncement(announcement);
    other->registerAnnouncement(announcement);
    EXPECT_EQ(announcement->center(), other);
    EXPECT_TRUE(center->announcements().registered.empty());
    EXPECT_EQ(other->announcements().registered.size(), 1u);
}

TEST_F(AnnouncementCenterTest, DeliversFirstInFirstOutAndReportsLaterOnMain)
{
    auto const first = Timed::make(std::nullopt);
    auto const second = Timed::make(std::nullopt);
    center->registerAnnouncement(first);
    center->registerAnnouncement(second);
    second->isReady();
    first->isReady();
    center->unregisterAnnouncement(second);
    EXPECT_EQ(second->center(), nullptr);

    EXPECT_EQ(center->deliver(), second) << "unregistering left it ready";
    EXPECT_EQ(second->deliveries, 0) << "never inside deliver";
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return second->deliveries == 1; }, 60s));

    auto const declined = center->deliver([](Announcement&) { return std::optional<int>(); });
    EXPECT_FALSE(declined);
    EXPECT_EQ(center->announcements().ready.front(), first);
    auto const taken = center->deliver([](Announcement& a) { return std::optional<std::string>(a.description()); });
    EXPECT_EQ(taken, "announcementcentertest::Timed");
    EXPECT_TRUE(center->announcements().ready.empty());
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return first->deliveries == 1; }, 60s));

    EXPECT_EQ(center->deliver(), nullptr);
    bool called = false;
    EXPECT_FALSE(center->deliver([&called](Announcement&) {
        called = true;
        return std::optional<int>(1);
    }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(support::EventLoop::pumpUntil([&] { return first->deliveries > 1; }, 30ms));
}

// Counts its deliveries in its store, as the application's feedback announcement does.
class Feedback final : public brevane::RestorableAnnouncement {
public:
    static std::shared_ptr<Feedback> make(std::shared_ptr<brevane::AnnouncementStore> store)
    {
        return std::shared_ptr<Feedback>(new Feedback(std::move(store)));
    }
    void didDeliver() override
    {
        brevane::AnnouncementStore::Attribute const displayCount("DisplayCount");
        store()->set<std::int64_t>(displayCount, store()->get<std::int64_t>(displayCount, 0) + 1);
    }

private:
    using RestorableAnnouncement::RestorableAnnouncement;
};

TEST_F(AnnouncementCenterTest, CountersLandInTheUserDefaults)
{
    auto const defaults = platform::foundation::UserDefaults::make({});
    auto const feedback = Feedback::make(brevane::UserDefaultsAnnouncementStore::make(defaults, "Announcement.Feedback"));
    center->registerAnnouncement(feedback);
    feedback->isReady();
    center->deliver();
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return defaults->object("Announcement").has_value(); }, 60s));
    auto const top = defaults->dictionary("Announcement");
    ASSERT_TRUE(top);
    ASSERT_NE(top->find("Feedback"), nullptr);
    EXPECT_EQ(*top->find("Feedback")->dictionary()->find("DisplayCount"), platform::foundation::PropertyList(1));
}

}}
