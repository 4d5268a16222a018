#include "Brevane/AnnouncementCenter.hpp"
#include "Brevane/UserDefaultsAnnouncementStore.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Tavro/Announcement/Announcement.Center+LaunchDate.hpp"
#include "Tavro/Announcement/Announcement.Center+Reactive.hpp"
#include "Tavro/Announcement/Announcement.Feedback.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <limits>

namespace tavro {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::foundation::PropertyList;
using platform::reactive::Unit;
using Date = PropertyList::Date;
using Feedback = tavro::FeedbackAnnouncement::Attribute;

constexpr double day = 86400;
// A fixed "now", well before the machine's clock, so that a date of "now" is due at once.
constexpr Date start { 800000000 };

class Center final : public brevane::AnnouncementCenter {
public:
    static std::shared_ptr<Center> make() { return std::shared_ptr<Center>(new Center()); }
};

// The library window's feedback panel as far as the announcement sees it: three
// answer signals, sent by the test instead of buttons.
class StubPanel final : public platform::ui::ViewController, public FeedbackAnnouncementPanel {
public:
    Answer didLike() const override { return like.output; }
    Answer didDislike() const override { return dislike.output; }
    Answer didIgnore() const override { return ignore.output; }

    Answer::Pipe like = Answer::pipe();
    Answer::Pipe dislike = Answer::pipe();
    Answer::Pipe ignore = Answer::pipe();
};

int& panelsBuilt()
{
    static int built = 0;
    return built;
}

class FeedbackAnnouncement : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::WidgetApplication::application();
        platform::ui::Storyboard::registerProvider("library", [](platform::ui::Storyboard& storyboard) {
            storyboard.addScene("FeedbackAnnouncementViewController", [](platform::ui::Storyboard&) {
                ++panelsBuilt();
                return std::static_pointer_cast<QObject>(platform::ui::ViewController::make<StubPanel>());
            });
        });
        panelsBuilt() = 0;
        now = start;
        readyObservation = isReady(center).observeValues([this](const std::shared_ptr<brevane::Announcement>& announcement) {
            ready.push_back(announcement);
        });
    }

    void TearDown() override
    {
        readyObservation->dispose();
    }

    // A new launch: a fresh announcement of a launch of its own, scheduled by the center.
    std::shared_ptr<tavro::FeedbackAnnouncement> launch()
    {
        currentLaunch = std::make_shared<tavro::FeedbackLaunch>();
        auto announcement = tavro::FeedbackAnnouncement::make(store, version, currentLaunch, clock());
        center->schedule(announcement);
        return announcement;
    }

    // Whether the announcement became ready, letting a due timer fire.
    bool becameReady(const std::shared_ptr<tavro::FeedbackAnnouncement>& announcement)
    {
        support::EventLoop::pumpUntil([&] { return !ready.empty(); }, announcement->isScheduled() ? 5000ms : 0ms);
        bool const found = !ready.empty() && ready.back() == announcement;
        ready.clear();
        return found;
    }

    std::optional<std::int64_t> integer(const brevane::AnnouncementStore::Attribute& attribute) const
    {
        return store->get<std::int64_t>(attribute);
    }
    std::optional<Date> date(const brevane::AnnouncementStore::Attribute& attribute) const { return store->get<Date>(attribute); }

    support::TemporaryDirectory directory;
    std::string file = directory.path() + "/defaults.plist";
    std::shared_ptr<platform::foundation::UserDefaults> defaults = platform::foundation::UserDefaults::make(file);
    std::shared_ptr<brevane::UserDefaultsAnnouncementStore> store = brevane::UserDefaultsAnnouncementStore::make(defaults, "Announcement.Feedback");
    // The application version the announcements made by the test compare with.
    std::optional<std::string> version = "2.0";
    std::shared_ptr<brevane::UserDefaultsAnnouncementStore> launchStore = brevane::UserDefaultsAnnouncementStore::make(defaults, "Announcement");
    std::shared_ptr<Center> center = Center::make();
    std::vector<std::shared_ptr<brevane::Announcement>> ready;
    platform::reactive::DisposablePtr readyObservation;
    Date now;
    // The launch of the last announcement made by launch().
    std::shared_ptr<tavro::FeedbackLaunch> currentLaunch = std::make_shared<tavro::FeedbackLaunch>();
    // The clock the announcements and launch dates read: the test's `now`.
    announcement::Now clock()
    {
        return [this] { return now; };
    }
};

TEST_F(FeedbackAnnouncement, ThirdSchedulingMakesThePanelReadyAtOnce)
{
    auto first = launch();
    EXPECT_EQ(integer(Feedback::skipCount), 2);
    EXPECT_EQ(integer(Feedback::displayCount), 0);
    EXPECT_EQ(date(Feedback::displayDate), start);
    EXPECT_EQ(store->get<std::string>(Feedback::version), "2.0");
    EXPECT_FALSE(first->isScheduled());
    EXPECT_FALSE(becameReady(first));

    now = Date { start.timeIntervalSinceReferenceDate + day };
    auto second = launch();
    EXPECT_EQ(integer(Feedback::skipCount), 1);
    EXPECT_FALSE(becameReady(second));
    EXPECT_FALSE(currentLaunch->hasScheduled());

    auto third = launch();
    EXPECT_EQ(integer(Feedback::skipCount), 0);
    EXPECT_TRUE(currentLaunch->hasScheduled());
    EXPECT_TRUE(becameReady(third));
    EXPECT_EQ(date(Feedback::displayDate), start);

    // Not shown yet: the next launch schedules it again and the count stays at 0.
    auto fourth = launch();
    EXPECT_EQ(integer(Feedback::skipCount), 0);
    EXPECT_TRUE(becameReady(fourth));
}

TEST_F(FeedbackAnnouncement, ShownPanelWaitsForANewVersion)
{
    for (int i = 0; i < 3; ++i)
        becameReady(launch());
    auto shown = launch();
    ASSERT_TRUE(becameReady(shown));
    shown->didDeliver();
    EXPECT_EQ(integer(Feedback::displayCount), 1);
    for (int i = 0; i < 4; ++i) {
        auto later = launch();
        EXPECT_FALSE(later->isScheduled());
        EXPECT_FALSE(becameReady(later));
    }

    version = "2.1";
    now = Date { start.timeIntervalSinceReferenceDate + 10 * day };
    auto updated = launch();
    EXPECT_EQ(store->get<std::string>(Feedback::version), "2.1");
    EXPECT_EQ(integer(Feedback::skipCount), 2);
    EXPECT_EQ(integer(Feedback::displayCount), 0);
    EXPECT_EQ(date(Feedback::displayDate), now);
    EXPECT_FALSE(updated->isScheduled());
    launch();
    EXPECT_TRUE(becameReady(launch()));
}

TEST_F(FeedbackAnnouncement, AnUpdateBeforeThePanelWasShownOnlyRecordsTheVersion)
{
    launch();
    version = "2.1";
    launch();
    EXPECT_EQ(store->get<std::string>(Feedback::version), "2.1");
    EXPECT_EQ(integer(Feedback::skipCount), 1);
    version = std::nullopt;
    launch();
    EXPECT_FALSE(store->get<std::string>(Feedback::version));
    EXPECT_EQ(integer(Feedback::skipCount), 0);
}

TEST_F(FeedbackAnnouncement, OutOfRangeStoredValuesAreReset)
{
    struct Case {
        const char* name;
        std::int64_t skipCount;
        double displayDateAhead;
        std::int64_t expectedSkipCount;
        double expectedDisplayDateAhead;
    };
    for (const auto& c : std::vector<Case> {
             { "skip count above three", 7, 0, 2, 0 },
             { "skip count of three", 3, 0, 2, 0 },
             { "display date forty days ahead", 2, 40 * day, 1, 0 },
             { "display date twenty days ahead", 2, 20 * day, 1, 20 * day },
             { "display date thirty days ahead", 2, 30 * day, 1, 30 * day },
         }) {
        SCOPED_TRACE(c.name);
        store->set<std::string>(Feedback::version, std::string("2.0"));
        store->set<std::int64_t>(Feedback::displayCount, std::int64_t { 0 });
        store->set<std::int64_t>(Feedback::skipCount, c.skipCount);
        store->set<Date>(Feedback::displayDate, Date { start.timeIntervalSinceReferenceDate + c.displayDateAhead });
        launch();
        EXPECT_EQ(integer(Feedback::skipCount), c.expectedSkipCount);
        EXPECT_EQ(date(Feedback::displayDate), (Date { start.timeIntervalSinceReferenceDate + c.expectedDisplayDateAhead }));
    }
}

TEST_F(FeedbackAnnouncement, MissingDisplayDateDefaultsToThreeDaysAhead)
{
    store->set<std::string>(Feedback::version, std::string("2.0"));
    store->set<std::int64_t>(Feedback::displayCount, std::int64_t { 0 });
    store->set<std::int64_t>(Feedback::skipCount, std::int64_t { 1 });
    auto announcement = launch();
    EXPECT_EQ(date(Feedback::displayDate), (Date { start.timeIntervalSinceReferenceDate + 3 * day }));
    EXPECT_EQ(integer(Feedback::skipCount), 0);
    EXPECT_TRUE(announcement->isScheduled());
}

TEST_F(FeedbackAnnouncement, StoredValuesOfAnotherTypeCountAsAbsent)
{
    store->set<std::string>(Feedback::version, std::string("2.0"));
    store->set<std::string>(Feedback::skipCount, std::string("1"));
    store->set<std::string>(Feedback::displayCount, std::string("0"));
    store->set<std::int64_t>(Feedback::displayDate, std::int64_t { 5 });
    auto announcement = launch();
    EXPECT_EQ(integer(Feedback::skipCount), 2);
    EXPECT_EQ(integer(Feedback::displayCount), 0);
    EXPECT_EQ(date(Feedback::displayDate), (Date { start.timeIntervalSinceReferenceDate + 3 * day }));
    EXPECT_FALSE(announcement->isScheduled());
}

TEST_F(FeedbackAnnouncement, ASecondSchedulingInTheLaunchWritesNothing)
{
    launch();
    launch();
    auto scheduled = launch();
    ASSERT_TRUE(currentLaunch->hasScheduled());
    auto const before = defaults->object("Announcement");
    now = Date { start.timeIntervalSinceReferenceDate + 100 * day };
    auto other = tavro::FeedbackAnnouncement::make(store, std::string("3.0"), currentLaunch, clock());
    other->schedule();
    scheduled->schedule();
    EXPECT_EQ(defaults->object("Announcement"), before);
    EXPECT_FALSE(other->isScheduled());
}

TEST_F(FeedbackAnnouncement, CountersSaturateAtTheLimits)
{
    store->set<std::string>(Feedback::version, std::string("2.0"));
    store->set<std::int64_t>(Feedback::displayCount, std::numeric_limits<std::int64_t>::max());
    store->set<std::int64_t>(Feedback::skipCount, std::numeric_limits<std::int64_t>::min());
    auto announcement = launch();
    EXPECT_EQ(integer(Feedback::skipCount), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(announcement->isScheduled());
    announcement->didDeliver();
    EXPECT_EQ(integer(Feedback::displayCount), std::numeric_limits<std::int64_t>::max());
}

TEST_F(FeedbackAnnouncement, PanelAnswersAreCounted)
{
    auto announcement = tavro::FeedbackAnnouncement::make(store, version, currentLaunch, clock());
    auto controller = announcement->viewController();
    ASSERT_TRUE(controller);
    EXPECT_EQ(announcement->viewController(), controller);
    EXPECT_EQ(panelsBuilt(), 1);
    auto& panel = dynamic_cast<StubPanel&>(*controller);

    panel.like.input.send(Unit {});
    panel.ignore.input.send(Unit {});
    EXPECT_EQ(integer(Feedback::likeCount), 1);
    EXPECT_EQ(integer(Feedback::ignoreCount), 1);
    EXPECT_FALSE(integer(Feedback::dislikeCount));
    EXPECT_FALSE(date(Feedback::displayDate));
    EXPECT_FALSE(integer(Feedback::skipCount));

    store->set<std::int64_t>(Feedback::displayCount, std::int64_t { 1 });
    store->set<std::int64_t>(Feedback::skipCount, std::int64_t { 2 });
    panel.dislike.input.send(Unit {});
    EXPECT_EQ(integer(Feedback::dislikeCount), 1);
    EXPECT_EQ(date(Feedback::displayDate), (Date { start.timeIntervalSinceReferenceDate + 2592000 }));
    EXPECT_EQ(integer(Feedback::displayCount), 0);
    EXPECT_EQ(integer(Feedback::skipCount), 0);
    EXPECT_EQ(integer(Feedback::likeCount), 1);

    // The next launch schedules it for thirty days after the dislike.
    now = Date { start.timeIntervalSinceReferenceDate + day };
    auto next = launch();
    ASSERT_TRUE(next->scheduleDate());
    EXPECT_EQ(date(Feedback::displayDate), (Date { start.timeIntervalSinceReferenceDate + 2592000 }));
}

TEST_F(FeedbackAnnouncement, AnswersAfterTheAnnouncementIsGoneChangeNothing)
{
    auto announcement = tavro::FeedbackAnnouncement::make(store, version, currentLaunch, clock());
    auto controller = announcement->viewController();
    auto& panel = dynamic_cast<StubPanel&>(*controller);
    announcement.reset();
    panel.like.input.send(Unit {});
    panel.dislike.input.send(Unit {});
    panel.ignore.input.send(Unit {});
    EXPECT_FALSE(defaults->object("Announcement"));
}

TEST_F(FeedbackAnnouncement, LaunchDatesKeepTheLastFive)
{
    for (int i = 0; i < 7; ++i) {
        now = Date { start.timeIntervalSinceReferenceDate + i * day };
        pushLaunchDate(*center, *launchStore, clock());
    }
    auto dates = launchStore->get<PropertyList::Array>(Feedback::launchDates);
    ASSERT_TRUE(dates);
    ASSERT_EQ(dates->size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(dates->at(i).as<Date>(), (Date { start.timeIntervalSinceReferenceDate + double(i + 2) * day }));
    EXPECT_TRUE(center->announcements().registered.empty());
}

TEST_F(FeedbackAnnouncement, DefaultsFileReadsAsOneAnnouncementDictionary)
{
    pushLaunchDate(*center, *launchStore, clock());
    launch();
    launch();
    for (int i = 0; i < 4; ++i)
        pushLaunchDate(*center, *launchStore, clock());
    auto shown = launch();
    ASSERT_TRUE(becameReady(shown));
    shown->didDeliver();
    auto& panel = dynamic_cast<StubPanel&>(*shown->viewController());
    panel.like.input.send(Unit {});
    ASSERT_TRUE(defaults->synchronize());

    std::string const script = directory.path() + "/check.py";
    std::ofstream(script) << "import plistlib, sys, datetime\n"
                             "p = plistlib.load(open(sys.argv[1], 'rb'))['Announcement']\n"
                             "assert sorted(p.keys()) == ['Feedback', 'LaunchDates'], p\n"
                             "assert len(p['LaunchDates']) == 5 and all(isinstance(d, datetime.datetime) for d in p['LaunchDates'])\n"
                             "f = p['Feedback']\n"
                             "assert f['Version'] == '2.0' and f['SkipCount'] == 0 and f['DisplayCount'] == 1, f\n"
                             "assert f['LikeCount'] == 1 and isinstance(f['DisplayDate'], datetime.datetime), f\n";
    EXPECT_EQ(support::run({ "python3", script, file }), 0);
}

TEST_F(FeedbackAnnouncement, ReadySignalSkipsNotificationsWithoutAnAnnouncement)
{
    platform::foundation::NotificationCenter::defaultCenter().post(
        std::string(brevane::AnnouncementCenter::announcementIsReadyNotification), center, {});
    platform::foundation::NotificationCenter::defaultCenter().post(
        std::string(brevane::AnnouncementCenter::announcementIsReadyNotification), center, { { "announcement", std::any(42) } });
    EXPECT_TRUE(ready.empty());
    auto announcement = tavro::FeedbackAnnouncement::make(store, version, currentLaunch, clock());
    platform::foundation::NotificationCenter::defaultCenter().post(
        std::string(brevane::AnnouncementCenter::announcementIsReadyNotification), center,
        { { "announcement", std::any(std::static_pointer_cast<brevane::Announcement>(announcement)) } });
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready.front(), announcement);
}

TEST_F(FeedbackAnnouncement, APanelSceneWithoutAnswersStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::ui::Storyboard::registerProvider("library", [](platform::ui::Storyboard& storyboard) {
        storyboard.addScene("FeedbackAnnouncementViewController", [](platform::ui::Storyboard&) {
            return std::static_pointer_cast<QObject>(platform::ui::ViewController::make<platform::ui::ViewController>());
        });
    });
    auto announcement = tavro::FeedbackAnnouncement::make(store, version, currentLaunch, clock());
    EXPECT_DEATH(announcement->viewController(),
        "Cannot construct storyboard controller for FeedbackAnnouncementViewController or any of it's parents\\.");
}

}}
}
