#pragma once

#include "Brevane/Announcement.hpp"
#include "Brevane/AnnouncementStore.hpp"

#include <memory>

namespace brevane {

// An announcement with a store in which a subclass keeps its counters and dates
// across launches.
class RestorableAnnouncement : public Announcement {
public:
    static std::shared_ptr<RestorableAnnouncement> make(std::shared_ptr<AnnouncementStore> store)
    {
        return std::shared_ptr<RestorableAnnouncement>(new RestorableAnnouncement(std::move(store)));
    }

    const std::shared_ptr<AnnouncementStore>& store() const { return m_store; }

protected:
    explicit RestorableAnnouncement(std::shared_ptr<AnnouncementStore> store)
        : m_store(std::move(store))
    {
    }

private:
    std::shared_ptr<AnnouncementStore> const m_store;
};

}
