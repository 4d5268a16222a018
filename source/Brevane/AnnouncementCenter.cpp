#include "Brevane/AnnouncementCenter.hpp"

#include "Internal/Extension/Thread.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

namespace brevane {

std::shared_ptr<AnnouncementCenter> AnnouncementCenter::defaultInstance()
{
    static std::shared_ptr<AnnouncementCenter> const instance(new AnnouncementCenter());
    return instance;
}

bool AnnouncementCenter::isRegistered(const Announcement& announcement) const
{
    auto const& registered = m_announcements.registered;
    return std::any_of(registered.begin(), registered.end(), [&](const auto& a) { return a.get() == &announcement; });
}

void AnnouncementCenter::registerAnnouncement(const std::shared_ptr<Announcement>& announcement)
{
    internal::assertMainThread();
    if (!announcement || isRegistered(*announcement))
        return;
    // The announcement's change handler unregisters it from its former center and
    // calls back here, which may already append it.
    announcement->setCenter(shared_from_this());
    if (!isRegistered(*announcement))
        m_announcements.registered.push_back(announcement);
}

void AnnouncementCenter::unregisterAnnouncement(const std::shared_ptr<Announcement>& announcement)
{
    internal::assertMainThread();
    auto& registered = m_announcements.registered;
    auto const position = std::find(registered.begin(), registered.end(), announcement);
    if (position == registered.end())
        return;
    registered.erase(position);
    announcement->setCenter(nullptr);
}

void AnnouncementCenter::schedule(const std::shared_ptr<Announcement>& announcement)
{
    internal::assertMainThread();
    announcement->scheduleIn(shared_from_this());
}

void AnnouncementCenter::unschedule(const std::shared_ptr<Announcement>& announcement)
{
    internal::assertMainThread();
    announcement->unscheduleIn(shared_from_this());
}

std::shared_ptr<Announcement> AnnouncementCenter::deliver()
{
    internal::assertMainThread();
    auto& ready = m_announcements.ready;
    if (ready.empty())
        return nullptr;
    auto const first = ready.front();
    ready.erase(ready.begin());
    deliverLater(first);
    return first;
}

void AnnouncementCenter::deliverLater(const std::shared_ptr<Announcement>& announcement)
{
    internal::assertMainThread();
    platform::foundation::MainQueue::async([announcement] { announcement->didDeliver(); });
}

void AnnouncementCenter::post(std::string_view name, Announcement& announcement)
{
    platform::foundation::NotificationCenter::defaultCenter().post(std::string(name), shared_from_this(),
        {{std::string(announcementUserInfo), std::any(announcement.shared_from_this())}});
}

void AnnouncementCenter::didSchedule(Announcement& announcement)
{
    std::int64_t minutes = -1;
    std::int64_t seconds = -1;
    if (auto const& date = announcement.scheduleDate()) {
        double const interval = std::chrono::duration<double>(*date - std::chrono::system_clock::now()).count();
        minutes = static_cast<std::int64_t>(std::trunc(interval / 60));
        seconds = static_cast<std::int64_t>(std::trunc(interval)) % 60;
    }
    internal::Logger::defaultInstance()->logInfo([&] {
        return announcement.description() + " is scheduled in " + std::to_string(minutes) + " minutes and "
            + std::to_string(seconds) + " seconds.";
    });
    post(announcementDidScheduleNotification, announcement);
}

void AnnouncementCenter::didUnschedule(Announcement& announcement)
{
    internal::Logger::defaultInstance()->logInfo([&] { return announcement.description() + " is unscheduled."; });
    post(announcementDidUnscheduleNotification, announcement);
}

void AnnouncementCenter::isReady(Announcement& announcement)
{
    if (!isRegistered(announcement))
        return;
    auto& ready = m_announcements.ready;
    if (std::any_of(ready.begin(), ready.end(), [&](const auto& a) { return a.get() == &announcement; }))
        return;
    internal::Logger::defaultInstance()->logInfo([&] { return announcement.description() + " is ready."; });
    ready.push_back(announcement.shared_from_this());
    post(announcementIsReadyNotification, announcement);
}

}
