#pragma once

#include "Brevane/Announcement.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace brevane {

// Keeps the registered announcements and a first-in-first-out list of the ready
// ones, logs and posts a notification at each step, and hands ready announcements
// out one at a time. Notifications go to the default notification center with the
// center as object and the announcement under `announcementUserInfo`.
//
// Main thread only (checked on entry), no locks. `defaultInstance()` is the application's center.
class AnnouncementCenter : public std::enable_shared_from_this<AnnouncementCenter> {
public:
    static constexpr std::string_view announcementIsReadyNotification = "AnnouncementCenterAnnouncementIsReadyNotification";
    static constexpr std::string_view announcementDidScheduleNotification = "AnnouncementCenterAnnouncementDidScheduleNotification";
    static constexpr std::string_view announcementDidUnscheduleNotification = "AnnouncementCenterAnnouncementDidUnscheduleNotification";
    static constexpr std::string_view announcementUserInfo = "announcement";

    struct Announcements {
        std::vector<std::shared_ptr<Announcement>> registered;
        std::vector<std::shared_ptr<Announcement>> ready;
    };

    // Made on first use.
    static std::shared_ptr<AnnouncementCenter> defaultInstance();
    virtual ~AnnouncementCenter() = default;
    AnnouncementCenter(const AnnouncementCenter&) = delete;
    AnnouncementCenter& operator=(const AnnouncementCenter&) = delete;

    const Announcements& announcements() const { return m_announcements; }

    // Adds the announcement to `registered` once, moving it from its former center.
    virtual void registerAnnouncement(const std::shared_ptr<Announcement>& announcement);
    // Takes it out of `registered` (not out of `ready`) and clears its center.
    virtual void unregisterAnnouncement(const std::shared_ptr<Announcement>& announcement);
    virtual void schedule(const std::shared_ptr<Announcement>& announcement);
    virtual void unschedule(const std::shared_ptr<Announcement>& announcement);

    // The first ready announcement, taken out of `ready`; its `didDeliver` runs
    // later on the main queue. Null when none is ready.
    virtual std::shared_ptr<Announcement> deliver();
    // Offers the first ready announcement to `body`; when it returns a value the
    // announcement is taken out of `ready` (and `didDeliver` runs later on the main
    // queue). Returns the body's result; nothing (and no call) when none is ready.
    template <class Body>
    auto deliver(Body&& body) -> std::invoke_result_t<Body&, Announcement&>
    {
        if (m_announcements.ready.empty())
            return std::nullopt;
        auto const first = m_announcements.ready.front();
        auto result = body(*first);
        if (result) {
            auto const position = std::find(m_announcements.ready.begin(), m_announcements.ready.end(), first);
            if (position != m_announcements.ready.end())
                m_announcements.ready.erase(position);
            deliverLater(first);
        }
        return result;
    }

    // Reports from the announcements.
    virtual void didSchedule(Announcement& announcement);
    virtual void didUnschedule(Announcement& announcement);
    virtual void isReady(Announcement& announcement);

protected:
    AnnouncementCenter() = default;

private:
    static void deliverLater(const std::shared_ptr<Announcement>& announcement);
    void post(std::string_view name, Announcement& announcement);
    bool isRegistered(const Announcement& announcement) const;

    Announcements m_announcements;
};

}
