#include "Tavro/Announcement/Announcement.Center+LaunchDate.hpp"

#include "Brevane/UserDefaultsAnnouncementStore.hpp"
#include "Tavro/Announcement/Announcement.Feedback.hpp"

namespace tavro {

void pushLaunchDate(brevane::AnnouncementCenter&, brevane::UserDefaultsAnnouncementStore& store, const announcement::Now& now)
{
    using Array = platform::foundation::PropertyList::Array;
    static constexpr std::size_t kept = 4;
    auto const& attribute = FeedbackAnnouncement::Attribute::launchDates;
    auto const stored = store.get<Array>(attribute, Array {}, false);
    Array dates(stored.size() > kept ? stored.end() - kept : stored.begin(), stored.end());
    dates.emplace_back(now());
    store.set<Array>(attribute, dates);
}

}
