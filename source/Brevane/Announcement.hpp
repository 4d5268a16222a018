#pragma once

#include "Sturdel/Identifiable.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform::foundation {
class Timer;
}

namespace brevane {

class AnnouncementCenter;

// Something to be announced to the user at a date. Registered with a center,
// scheduled for a date (a one-shot timer on the calling thread's event loop), ready
// when the timer fires (it stays scheduled), then delivered by the center.
// Subclasses decide the date and react through the hooks (`schedule`,
// `didSchedule`, `didUnschedule`, `didDeliver`). Equal only to itself.
//
// Main thread only, no locks. Held by std::shared_ptr; the center holds the
// announcements it knows strongly, the announcement its center weakly.
class Announcement : public sturdel::Identifiable, public std::enable_shared_from_this<Announcement> {
public:
    using Date = std::chrono::system_clock::time_point;

    static std::shared_ptr<Announcement> make();
    virtual ~Announcement();
    Announcement(const Announcement&) = delete;
    Announcement& operator=(const Announcement&) = delete;

    std::shared_ptr<AnnouncementCenter> center() const { return m_center.lock(); }
    bool isScheduled() const { return m_scheduleDate.has_value(); }
    const std::optional<Date>& scheduleDate() const { return m_scheduleDate; }
    // A new date arms a one-shot timer (delay at least 0) that makes the
    // announcement ready, then runs `didSchedule`; absent cancels the timer and
    // runs `didUnschedule`; the same date again does nothing.
    void setScheduleDate(std::optional<Date> date);

    // Called by a center's `schedule` and `unschedule`.
    virtual void scheduleIn(const std::shared_ptr<AnnouncementCenter>& center);
    virtual void unscheduleIn(const std::shared_ptr<AnnouncementCenter>& center);

    void scheduleWithDelay(double seconds);
    void scheduleOnDate(Date date);
    // Hook: decides the date (or leaves the announcement unscheduled); nothing here.
    virtual void schedule();
    // Clears the date.
    virtual void unschedule();
    // The timer fired (or a caller wants it ready now): tells the center. The
    // date stays, so the announcement remains scheduled.
    virtual void isReady();

    virtual void didSchedule();
    virtual void didUnschedule();
    // Runs on the main queue some time after the center delivered the announcement.
    virtual void didDeliver();

    // The qualified name of the announcement's type, as log lines show it.
    virtual std::string description() const;

protected:
    Announcement();

private:
    friend class AnnouncementCenter;

    // Moves the announcement to another center: unregisters it from the old one,
    // registers it with the new one.
    void setCenter(const std::shared_ptr<AnnouncementCenter>& center);
    // Invalidates a still valid old timer (reporting it unscheduled to the
    // center), then reports a new timer scheduled.
    void setScheduleTimer(std::shared_ptr<platform::foundation::Timer> timer);

    std::weak_ptr<AnnouncementCenter> m_center;
    std::optional<Date> m_scheduleDate;
    std::shared_ptr<platform::foundation::Timer> m_scheduleTimer;
};

}
