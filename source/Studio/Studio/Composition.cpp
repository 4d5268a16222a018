#include "Studio/Studio/Composition.hpp"

#include "Studio/Studio/CompositionDetail.hpp"
#include "Studio/Extension/Notification.hpp"
#include "Studio/Output/AssetComposition.hpp"
#include "Studio/Output/VideoComposition.hpp"
#include "Studio/Studio/Audiovisual.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"

#include "Bindle/Notifications.hpp"
#include "Platform/Foundation/SerialQueue.hpp"

#include <cmath>
#include <limits>
#include <unordered_set>

namespace studio {

using platform::foundation::Notification;
using platform::foundation::NotificationCenter;
using Unit = platform::reactive::Unit;
using NoError = platform::reactive::NoError;

using compositionDetail::appendLocks;
using compositionDetail::holds;

namespace {

// A double to a frame number, saturating where it leaves the 64-bit range.
std::int64_t saturatingFrames(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double limit = 9223372036854775807.0;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(value);
}

platform::foundation::SerialQueue& lockerQueue()
{
    static auto queue = platform::foundation::SerialQueue::make("Locker");
    return *queue;
}

}

// --- Values

const Size& Composition::Default::size()
{
    static const Size value(1280.0, 720.0, 1.0);
    return value;
}

Composition::Time::Time(std::vector<TimeRange> list)
    : ranges(std::move(list))
{
    std::stable_sort(ranges.begin(), ranges.end(), [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    if (!ranges.empty()) {
        start = ranges.front().start;
        end = ranges.back().end;
        duration = end - start;
    }
}

std::shared_ptr<platform::media::CompositionAsset> Composition::Primitive::asset() const
{
    return mutableObjects.asset->copy();
}

std::shared_ptr<const platform::media::VideoCompositionDescription> Composition::Primitive::video() const
{
    return mutableObjects.video->copy();
}

void Composition::NotificationBuffer::append(std::vector<Notification> notifications)
{
    for (auto& notification : notifications)
        m_notifications.push_back(std::move(notification));
}

void Composition::NotificationBuffer::post()
{
    auto notifications = std::exchange(m_notifications, {});
    for (const auto& notification : notifications)
        NotificationCenter::defaultCenter().post(notification);
}

const std::string& Composition::compositionDidChangeNotification()
{
    // Never destroyed: the names are read by whoever observes or posts, also on
    // queue threads still running while static destructors run at exit.
    static const auto* name = new std::string(notificationName("Composition", "CompositionDidChange"));
    return *name;
}

const std::string& Composition::configurationDidChangeNotification()
{
    static const auto* name = new std::string(notificationName("Composition", "ConfigurationDidChange"));
    return *name;
}

const std::string& Composition::tracksDidChangeNotification()
{
    static const auto* name = new std::string(notificationName("Composition", "TracksDidChange"));
    return *name;
}

const std::string& Composition::storylinesDidChangeNotification()
{
    static const auto* name = new std::string(notificationName("Composition", "StorylinesDidChange"));
    return *name;
}

// --- Locker

// Each attempt runs on the one "Locker" queue, so no two attempts of any
// composition interleave their try-locks; the block runs on the calling thread,
// which therefore owns what it takes. A failed attempt gives back what it took,
// last first, and the attempt is made again after yielding the thread.
void Composition::Locker::lock(const std::vector<LockGetter>& getters)
{
    lock(getters, {});
}

bool Composition::Locker::lock(const std::vector<LockGetter>& getters, const std::function<bool()>& stop)
{
    while (true) {
        if (stop && stop())
            return false;
        bool acquiredAll = false;
        lockerQueue().sync([&] {
            std::unordered_set<sturdel::Lock*> held;
            for (auto& lock : m_locks)
                held.insert(lock.get());
            std::vector<std::shared_ptr<sturdel::Lock>> acquired;
            for (auto& getter : getters) {
                for (auto& lock : getter()) {
                    if (!lock || held.contains(lock.get()))
                        continue;
                    if (!lock->tryLock()) {
                        for (auto it = acquired.rbegin(); it != acquired.rend(); ++it)
                            (*it)->unlock(true);
                        return;
                    }
                    held.insert(lock.get());
                    acquired.push_back(lock);
                }
            }
            m_locks.insert(m_locks.end(), acquired.begin(), acquired.end());
            acquiredAll = true;
        });
        if (acquiredAll)
            return true;
        std::this_thread::yield();
    }
}

void Composition::Locker::unlock()
{
    auto locks = std::exchange(m_locks, {});
    for (auto it = locks.rbegin(); it != locks.rend(); ++it)
        (*it)->unlock(true);
}

std::vector<Composition::LockGetter> Composition::ownLocks() const
{
    const State* state = &m_synchronized;
    return {
        [state] { return std::vector {state->lock()}; },
        [state] {
            std::vector<std::shared_ptr<sturdel::Lock>> locks;
            appendLocks(locks, state->storylines.unwrapped());
            return locks;
        },
        [state] {
            std::vector<std::shared_ptr<sturdel::Lock>> locks;
            appendLocks(locks, state->tracks.unwrapped());
            return locks;
        },
    };
}

// --- Making

Composition::Composition()
    : m_assetComposition(AssetComposition::make())
    , m_videoComposition(VideoComposition::make())
{
}

Composition::~Composition() = default;

std::shared_ptr<Composition> Composition::make(std::optional<Size> size, std::optional<double> frameRate, std::optional<Tracks> tracks)
{
    auto composition = std::shared_ptr<Composition>(new Composition());
    if (size)
        composition->setSize(*size);
    if (frameRate)
        composition->setFrameRate(*frameRate);
    if (tracks)
        composition->addEntries({}, *tracks, nullptr, std::nullopt, std::nullopt, false, nullptr);
    return composition;
}

std::shared_ptr<Composition> Composition::make(const std::shared_ptr<Audiovisual>& audiovisual)
{
    return make(audiovisual->size(), std::nullopt, Tracks {Track::make(Container::make(audiovisual))});
}

std::shared_ptr<Composition> Composition::make(const std::shared_ptr<Track>& track)
{
    return make(track->container()->audiovisual()->size(), std::nullopt, Tracks {track});
}

Composition::Primitive Composition::primitive() const
{
    return Primitive {{m_assetComposition, m_videoComposition}};
}

Notification Composition::notification(const std::string& name)
{
    return Notification {name, shared_from_this(), {}};
}

// --- Size, frames, crop

void Composition::setSize(const Size& size)
{
    const Size current = this->size();
    if (current.width == size.width && current.height == size.height && current.pixelDensity == size.pixelDensity)
        return;
    m_synchronized.atomic([&](State& state) {
        state.size.unwrapped() = size;
        m_videoComposition->setRenderSize({size.width * size.pixelDensity, size.height * size.pixelDensity});
    });
    update(false);
    NotificationCenter::defaultCenter().post(notification(configurationDidChangeNotification()));
}

void Composition::setFrameRate(double frameRate)
{
    // Rates reach here from stored documents: one that gives no usable frame
    // duration is refused instead of being truncated into an undefined value.
    if (!std::isfinite(frameRate) || frameRate < 1 || frameRate > 1000)
        return;
    if (this->frameRate() == frameRate)
        return;
    m_synchronized.atomic([&](State& state) {
        state.frameRate.unwrapped() = frameRate;
        m_videoComposition->setFrameDuration(platform::media::MediaTime::make(1, std::int32_t(frameRate)));
    });
    NotificationCenter::defaultCenter().post(notification(compositionDidChangeNotification()));
}

std::int64_t Composition::frameCount() const
{
    return m_synchronized.lock()->locked([&] {
        return saturatingFrames(m_synchronized.time.unwrapped().duration * m_synchronized.frameRate.unwrapped());
    });
}

double Composition::timeForFrame(std::int64_t frame) const
{
    return double(frame) / frameRate();
}

std::int64_t Composition::frameForTime(double time) const
{
    return saturatingFrames(frameRate() * time);
}

double Composition::frameTime(double time) const
{
    const double rate = frameRate();
    return std::round(time * rate) / rate;
}

TimeRange Composition::frameRange(const TimeRange& range) const
{
    if (range.isNull() || range.isInfinite())
        return range;
    const double rate = frameRate();
    return TimeRange(std::floor(range.start * rate) / rate, std::ceil(range.end * rate) / rate);
}

bool Composition::contains(const std::shared_ptr<Track>& track) const
{
    return m_synchronized.lock()->locked([&] { return holds(m_synchronized.tracks.unwrapped(), track); });
}

bool Composition::contains(const std::shared_ptr<Storyline>& storyline) const
{
    return m_synchronized.lock()->locked([&] { return holds(m_synchronized.storylines.unwrapped(), storyline); });
}

void Composition::setMainStoryline(const std::shared_ptr<Storyline>& storyline)
{
    if (mainStoryline() == storyline)
        return;
    m_synchronized.atomic([&](State& state) {
        if (storyline && !holds(state.storylines.unwrapped(), storyline))
            return;
        state.mainStoryline.unwrapped() = storyline;
    });
    NotificationCenter::defaultCenter().post(notification(storylinesDidChangeNotification()));
}

std::optional<petrin::Rect> Composition::crop() const
{
    const Tracks tracks = this->tracks();
    if (tracks.empty())
        return std::nullopt;
    const auto first = tracks.front()->transform().image().crop;
    for (auto& track : tracks) {
        if (track->transform().image().crop != first)
            return std::nullopt;
    }
    if (!first)
        return std::nullopt;
    return *first / size().pixelDensity;
}

void Composition::setCrop(const std::optional<petrin::Rect>& crop)
{
    const double density = size().pixelDensity;
    const std::optional<petrin::Rect> pixels = crop ? std::optional(*crop * density) : std::nullopt;
    for (auto& track : tracks()) {
        auto transform = track->transform();
        auto image = transform.image();
        if (image.crop == pixels)
            continue;
        image.crop = pixels;
        transform.setImage(image);
    }
    Size size = this->size();
    if (crop) {
        size.width = crop->size.width;
        size.height = crop->size.height;
    } else {
        const Size intrinsic = intrinsicSize();
        size.width = intrinsic.width;
        size.height = intrinsic.height;
    }
    setSize(size);
}

Size Composition::intrinsicSize() const
{
    const Tracks tracks = this->tracks();
    if (tracks.empty())
        return Size(1280.0, 720.0, size().pixelDensity);
    return tracks.front()->container()->audiovisual()->size();
}

// --- Observing tracks

void Composition::observe(const std::shared_ptr<Track>& track)
{
    using Signal = platform::reactive::Signal<Unit, NoError>;
    auto changes = Signal::merge(track->timeTransformSignal().toVoid(), track->container()->trimSignal().toVoid(), track->imageTransformSignal().toVoid());
    std::weak_ptr<Composition> weakSelf = weak_from_this();
    auto observation = changes.observeValues([weakSelf](const Unit&) {
        if (auto composition = weakSelf.lock())
            composition->updateForPart();
    });
    m_harkline.track[track] = bindle::autodispose(std::move(observation));
}

// --- Reactive

platform::reactive::Signal<Unit, NoError> Composition::compositionDidChange()
{
    return bindle::notifications(shared_from_this(), compositionDidChangeNotification()).toVoid();
}

platform::reactive::Signal<Unit, NoError> Composition::configurationDidChange()
{
    return bindle::notifications(shared_from_this(), configurationDidChangeNotification()).toVoid();
}

Composition::Reactive Composition::reactive()
{
    auto self = shared_from_this();
    auto tracks = bindle::notifications(self, tracksDidChangeNotification()).filterMap([](const Notification& notification) -> std::optional<Tracks> {
        auto composition = std::static_pointer_cast<Composition>(notification.object);
        return composition ? std::optional(composition->tracks()) : std::nullopt;
    });
    auto storylines = bindle::notifications(self, storylinesDidChangeNotification()).filterMap([](const Notification& notification) -> std::optional<Storylines> {
        auto composition = std::static_pointer_cast<Composition>(notification.object);
        return composition ? std::optional(composition->storylines()) : std::nullopt;
    });
    return Reactive {
        .tracks = bindle::PropertyProxy<Composition, Tracks>::make(self,
            bindle::PropertyAccessor<Composition, Tracks>([](const Composition& composition) { return composition.tracks(); }, "tracks"), tracks),
        .storylines = bindle::PropertyProxy<Composition, Storylines>::make(self,
            bindle::PropertyAccessor<Composition, Storylines>([](const Composition& composition) { return composition.storylines(); }, "storylines"),
            storylines),
    };
}

}
