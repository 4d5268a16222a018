#pragma once

#include "Brevane/RestorableAnnouncement.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class ViewController;
}

namespace tavro {

// What the feedback announcement needs of the library window's feedback panel: one
// value-less signal per press of its like, dislike and ignore buttons. The panel's
// view controller (scene "FeedbackAnnouncementViewController" of storyboard
// "library") implements it.
class FeedbackAnnouncementPanel {
public:
    using Answer = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>;

    virtual ~FeedbackAnnouncementPanel() = default;
    virtual Answer didLike() const = 0;
    virtual Answer didDislike() const = 0;
    virtual Answer didIgnore() const = 0;
};

// The announcement clock: the current date. What reads the date takes a `Now`,
// with this as its default.
namespace announcement {

using Date = platform::foundation::PropertyList::Date;
using Now = std::function<Date()>;

Date now();

}

// What one launch remembers of the feedback announcement: whether one was given a
// date. Later announcements of the same launch then leave their counters alone.
class FeedbackLaunch {
public:
    bool hasScheduled() const { return m_scheduled; }
    void didSchedule() { m_scheduled = true; }

private:
    bool m_scheduled = false;
};

// Decides when the library window may ask whether the user likes the application:
// after three schedulings (since installation, or since a new version that followed
// a shown panel), not again once shown under a version, and not until thirty days
// after a dislike. Counters and dates live in the announcement's store; the panel's
// answers are counted there too. Main thread only.
class FeedbackAnnouncement final : public brevane::RestorableAnnouncement {
public:
    struct Attribute {
        static const brevane::AnnouncementStore::Attribute version;
        static const brevane::AnnouncementStore::Attribute skipCount;
        static const brevane::AnnouncementStore::Attribute displayDate;
        static const brevane::AnnouncementStore::Attribute displayCount;
        static const brevane::AnnouncementStore::Attribute likeCount;
        static const brevane::AnnouncementStore::Attribute dislikeCount;
        static const brevane::AnnouncementStore::Attribute ignoreCount;
        static const brevane::AnnouncementStore::Attribute launchDates;
    };

    static constexpr std::int64_t skipCount = 3;
    static constexpr double delayAfterReset = 259200;
    static constexpr double delayAfterDislike = 2592000;

    // The main bundle's short version, read once per process.
    static const std::optional<std::string>& bundleVersion();

    // Compares the counters' version with `version` (absent included), schedules once
    // per `launch`, and dates by `now`.
    static std::shared_ptr<FeedbackAnnouncement> make(std::shared_ptr<brevane::AnnouncementStore> store, std::optional<std::string> version,
        std::shared_ptr<FeedbackLaunch> launch, announcement::Now now = announcement::now);

    void schedule() override;
    void didSchedule() override;
    void didDeliver() override;

    // Built from the library storyboard on first read, its answers connected; the
    // same controller afterwards.
    std::shared_ptr<platform::ui::ViewController> viewController();

private:
    FeedbackAnnouncement(std::shared_ptr<brevane::AnnouncementStore> store, std::optional<std::string> version,
        std::shared_ptr<FeedbackLaunch> launch, announcement::Now now);

    void countUp(const brevane::AnnouncementStore::Attribute& attribute);
    void postpone();

    const std::optional<std::string> m_version;
    const std::shared_ptr<FeedbackLaunch> m_launch;
    const announcement::Now m_now;
    std::shared_ptr<platform::ui::ViewController> m_viewController;
};

}
