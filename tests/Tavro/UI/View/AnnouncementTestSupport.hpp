#pragma once

#include "Tavro/Announcement/Announcement.Feedback.hpp"
#include "Tavro/UI/View/Library/View.Library.Announcement.hpp"

#include "Brevane/AnnouncementCenter.hpp"
#include "Brevane/UserDefaultsAnnouncementStore.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"
#include "Support/EventLoop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tavro::test {

// A plain announcement of another class, due at once.
class OtherAnnouncement final : public brevane::Announcement {
public:
    static std::shared_ptr<OtherAnnouncement> make() { return std::shared_ptr<OtherAnnouncement>(new OtherAnnouncement()); }
    void schedule() override { scheduleWithDelay(0); }
};

// The application's center without registered announcements and ready ones.
inline void clearAnnouncementCenter()
{
    auto const center = brevane::AnnouncementCenter::defaultInstance();
    auto const registered = center->announcements().registered;
    for (auto const& each : registered) {
        center->unschedule(each);
        center->unregisterAnnouncement(each);
    }
    while (center->deliver()) { }
}

inline bool isReadyInCenter(const std::shared_ptr<brevane::Announcement>& announcement)
{
    auto const& ready = brevane::AnnouncementCenter::defaultInstance()->announcements().ready;
    return std::find(ready.begin(), ready.end(), announcement) != ready.end();
}

// A feedback announcement over `store` due now (its third scheduling, never shown), of a
// launch of its own, scheduled.
inline std::shared_ptr<FeedbackAnnouncement> scheduleDueFeedback(const std::shared_ptr<brevane::UserDefaultsAnnouncementStore>& store)
{
    using Attribute = FeedbackAnnouncement::Attribute;
    store->set<std::string>(Attribute::version, std::string("2.0"));
    store->set<std::int64_t>(Attribute::skipCount, std::int64_t { 1 });
    store->set<std::int64_t>(Attribute::displayCount, std::int64_t { 0 });
    store->set<platform::foundation::PropertyList::Date>(Attribute::displayDate, platform::foundation::PropertyList::Date::now());
    auto announcement = FeedbackAnnouncement::make(store, FeedbackAnnouncement::bundleVersion(), std::make_shared<FeedbackLaunch>());
    brevane::AnnouncementCenter::defaultInstance()->schedule(announcement);
    return announcement;
}

// Returns once the panel's presentation delay, counted from now, has passed and the main
// queue has run what was due by then: a presentation started by an event before this call
// has been made.
inline void passPresentationDelay()
{
    bool passed = false;
    auto const main = platform::reactive::QueueScheduler::main();
    auto const delay = std::chrono::duration<double>(AnnouncementPanelViewController::presentationDelay);
    main->scheduleAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(delay), [&passed, main] {
        main->schedule([&passed] { passed = true; });
    });
    ASSERT_TRUE(support::pumpUntil([&] { return passed; }, std::chrono::seconds(60)));
}

}
