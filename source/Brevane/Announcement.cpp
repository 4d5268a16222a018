#include "Brevane/Announcement.hpp"

#include "Brevane/AnnouncementCenter.hpp"
#include "Petrin/Foundation/TimerSchedule.hpp"
#include "Platform/Foundation/Timer.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <utility>

namespace brevane {

std::shared_ptr<Announcement> Announcement::make()
{
    return std::shared_ptr<Announcement>(new Announcement());
}

Announcement::Announcement() = default;

Announcement::~Announcement()
{
    // The date goes without reports; a pending timer must not outlive its purpose.
    if (m_scheduleTimer)
        m_scheduleTimer->invalidate();
}

void Announcement::setCenter(const std::shared_ptr<AnnouncementCenter>& center)
{
    auto const old = m_center.lock();
    m_center = center;
    if (old == center)
        return;
    auto const self = shared_from_this();
    if (old)
        old->unregisterAnnouncement(self);
    if (center)
        center->registerAnnouncement(self);
}

void Announcement::setScheduleDate(std::optional<Date> date)
{
    if (date == m_scheduleDate)
        return;
    m_scheduleDate = date;
    if (!date) {
        setScheduleTimer(nullptr);
        didUnschedule();
        return;
    }
    double const delay = std::max(0.0, std::chrono::duration<double>(*date - std::chrono::system_clock::now()).count());
    std::weak_ptr<Announcement> const weak = weak_from_this();
    setScheduleTimer(petrin::TimerSchedule::scheduleWithDelay(delay, [weak] {
        if (auto announcement = weak.lock())
            announcement->isReady();
    }));
    didSchedule();
}

void Announcement::setScheduleTimer(std::shared_ptr<platform::foundation::Timer> timer)
{
    auto const old = std::exchange(m_scheduleTimer, std::move(timer));
    auto const center = m_center.lock();
    if (old && old->isValid()) {
        old->invalidate();
        if (center)
            center->didUnschedule(*this);
    }
    if (m_scheduleTimer && center)
        center->didSchedule(*this);
}

void Announcement::scheduleIn(const std::shared_ptr<AnnouncementCenter>& center)
{
    if (isScheduled())
        return;
    if (center != m_center.lock())
        setCenter(center);
    schedule();
}

void Announcement::unscheduleIn(const std::shared_ptr<AnnouncementCenter>& center)
{
    if (!isScheduled() || center != m_center.lock())
        return;
    unschedule();
}

void Announcement::scheduleWithDelay(double seconds)
{
    auto const offset = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds));
    scheduleOnDate(std::chrono::system_clock::now() + offset);
}

void Announcement::scheduleOnDate(Date date)
{
    setScheduleDate(date);
}

void Announcement::schedule() { }

void Announcement::unschedule()
{
    setScheduleDate(std::nullopt);
}

void Announcement::isReady()
{
    if (m_scheduleTimer) {
        m_scheduleTimer->invalidate();
        setScheduleTimer(nullptr);
    }
    if (auto const center = m_center.lock())
        center->isReady(*this);
}

void Announcement::didSchedule() { }
void Announcement::didUnschedule() { }
void Announcement::didDeliver() { }

std::string Announcement::description() const
{
    char const* const mangled = typeid(*this).name();
    int status = 0;
    char* const demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return name;
}

}
