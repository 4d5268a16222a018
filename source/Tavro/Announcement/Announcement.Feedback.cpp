#include "Tavro/Announcement/Announcement.Feedback.hpp"

#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Shared/MainBundle.hpp"
#include "Shared/Version.hpp"
#include "Sturdel/Fatal.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace tavro {

namespace announcement {

Date now()
{
    return Date::now();
}

}

namespace {

using Attribute = brevane::AnnouncementStore::Attribute;
using announcement::Date;

// Hand-edited defaults may hold the 64-bit extremes: counting stops there.
std::int64_t saturatingAdd(std::int64_t value, std::int64_t delta)
{
    std::int64_t result = 0;
    if (__builtin_add_overflow(value, delta, &result))
        return delta > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return result;
}

Date later(Date date, double seconds)
{
    return Date { date.timeIntervalSinceReferenceDate + seconds };
}

brevane::Announcement::Date toTimePoint(Date date)
{
    auto const since1970 = std::chrono::duration<double>(date.unixTime());
    return brevane::Announcement::Date(std::chrono::duration_cast<std::chrono::system_clock::duration>(since1970));
}

}

const Attribute FeedbackAnnouncement::Attribute::version { "Version" };
const Attribute FeedbackAnnouncement::Attribute::skipCount { "SkipCount" };
const Attribute FeedbackAnnouncement::Attribute::displayDate { "DisplayDate" };
const Attribute FeedbackAnnouncement::Attribute::displayCount { "DisplayCount" };
const Attribute FeedbackAnnouncement::Attribute::likeCount { "LikeCount" };
const Attribute FeedbackAnnouncement::Attribute::dislikeCount { "DislikeCount" };
const Attribute FeedbackAnnouncement::Attribute::ignoreCount { "IgnoreCount" };
const Attribute FeedbackAnnouncement::Attribute::launchDates { "LaunchDates" };

FeedbackAnnouncement::FeedbackAnnouncement(std::shared_ptr<brevane::AnnouncementStore> store, std::optional<std::string> version,
    std::shared_ptr<FeedbackLaunch> launch, announcement::Now now)
    : RestorableAnnouncement(std::move(store))
    , m_version(std::move(version))
    , m_launch(std::move(launch))
    , m_now(std::move(now))
{
}

const std::optional<std::string>& FeedbackAnnouncement::bundleVersion()
{
    static const std::optional<std::string> version = [] { return shared::shortVersionString(*shared::mainBundle()); }();
    return version;
}

std::shared_ptr<FeedbackAnnouncement> FeedbackAnnouncement::make(std::shared_ptr<brevane::AnnouncementStore> store, std::optional<std::string> version,
    std::shared_ptr<FeedbackLaunch> launch, announcement::Now now)
{
    if (!launch)
        sturdel::fatal("A feedback announcement needs its launch.");
    return std::shared_ptr<FeedbackAnnouncement>(new FeedbackAnnouncement(std::move(store), std::move(version), std::move(launch), std::move(now)));
}

void FeedbackAnnouncement::schedule()
{
    if (m_launch->hasScheduled())
        return;
    auto& store = *this->store();
    auto const now = m_now();
    bool resetSkip = false;
    bool resetDate = false;
    bool resetCount = false;

    auto const& version = m_version;
    if (store.get<std::string>(Attribute::version) != version) {
        store.set<std::string>(Attribute::version, version);
        if (store.get<std::int64_t>(Attribute::displayCount).value_or(1) != 0)
            resetSkip = resetDate = resetCount = true;
    }
    if (!resetSkip) {
        auto const stored = store.get<std::int64_t>(Attribute::skipCount);
        resetSkip = stored && *stored > skipCount;
    }
    if (!resetDate) {
        auto const stored = store.get<announcement::Date>(Attribute::displayDate);
        resetDate = stored && stored->timeIntervalSinceReferenceDate - now.timeIntervalSinceReferenceDate > std::max(delayAfterReset, delayAfterDislike);
    }
    if (resetSkip)
        store.set<std::int64_t>(Attribute::skipCount, skipCount);
    if (resetDate)
        store.set<announcement::Date>(Attribute::displayDate, now);
    if (resetCount)
        store.set<std::int64_t>(Attribute::displayCount, std::int64_t { 0 });

    auto const skip = store.get<std::int64_t>(Attribute::skipCount, skipCount);
    auto const displayDate = store.get<announcement::Date>(Attribute::displayDate, later(now, delayAfterReset));
    auto const displayCount = store.get<std::int64_t>(Attribute::displayCount, std::int64_t { 0 });
    auto const remaining = saturatingAdd(skip, -1);
    if (remaining >= 0)
        store.set<std::int64_t>(Attribute::skipCount, remaining);
    if (displayCount <= 0 && remaining <= 0)
        scheduleOnDate(toTimePoint(displayDate));
}

void FeedbackAnnouncement::didSchedule()
{
    m_launch->didSchedule();
}

void FeedbackAnnouncement::didDeliver()
{
    countUp(Attribute::displayCount);
}

void FeedbackAnnouncement::countUp(const brevane::AnnouncementStore::Attribute& attribute)
{
    auto& store = *this->store();
    store.set<std::int64_t>(attribute, saturatingAdd(store.get<std::int64_t>(attribute).value_or(0), 1));
}

void FeedbackAnnouncement::postpone()
{
    auto& store = *this->store();
    store.set<announcement::Date>(Attribute::displayDate, later(m_now(), delayAfterDislike));
    store.set<std::int64_t>(Attribute::displayCount, std::int64_t { 0 });
    store.set<std::int64_t>(Attribute::skipCount, std::int64_t { 0 });
}

std::shared_ptr<platform::ui::ViewController> FeedbackAnnouncement::viewController()
{
    if (m_viewController)
        return m_viewController;
    static constexpr const char* scene = "FeedbackAnnouncementViewController";
    auto const object = platform::ui::Storyboard::named("library")->instantiateController(scene);
    auto controller = std::dynamic_pointer_cast<platform::ui::ViewController>(object);
    auto const panel = std::dynamic_pointer_cast<FeedbackAnnouncementPanel>(object);
    if (!controller || !panel)
        sturdel::fatal(std::string("Cannot construct storyboard controller for ") + scene + " or any of it's parents.");

    std::weak_ptr<FeedbackAnnouncement> const weak = std::static_pointer_cast<FeedbackAnnouncement>(shared_from_this());
    auto const with = [weak](void (FeedbackAnnouncement::*action)(const brevane::AnnouncementStore::Attribute&),
                          const brevane::AnnouncementStore::Attribute& attribute) {
        return [weak, action, &attribute](const platform::reactive::Unit&) {
            if (auto self = weak.lock())
                ((*self).*action)(attribute);
        };
    };
    panel->didLike().observeValues(with(&FeedbackAnnouncement::countUp, Attribute::likeCount));
    panel->didDislike().observeValues(with(&FeedbackAnnouncement::countUp, Attribute::dislikeCount));
    panel->didIgnore().observeValues(with(&FeedbackAnnouncement::countUp, Attribute::ignoreCount));
    panel->didDislike().observeValues([weak](const platform::reactive::Unit&) {
        if (auto self = weak.lock())
            self->postpone();
    });
    m_viewController = std::move(controller);
    return m_viewController;
}

}
