#include "Platform/Media/MediaPlayer.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace platform::media {

namespace {

// A little slack (in seconds), so that a time read from the clock a hair before a
// boundary (timers run on whole nanoseconds) still counts as on it.
constexpr double boundarySlack = 1e-6;

std::int64_t indexAt(const MediaTime& time, const MediaTime& interval)
{
    const double seconds = time.isNumeric() ? time.seconds() : 0;
    return std::int64_t(std::floor((seconds + boundarySlack) / interval.seconds()));
}

MediaTime boundary(std::int64_t index, const MediaTime& interval)
{
    return MediaTime::make(index * interval.value, interval.timescale);
}

// The index of the item's last frame.
std::int64_t lastFrameIndex(const PlayerItem& item, const MediaTime& frameDuration)
{
    const double count = std::ceil((item.duration().seconds() - boundarySlack) / frameDuration.seconds());
    return std::max<std::int64_t>(0, std::int64_t(count) - 1);
}

}

class MediaPlayer::TimeObserver {
public:
    MediaTime interval;
    std::shared_ptr<platform::foundation::SerialQueue> queue;
    std::function<void(MediaTime)> block;
    // The last boundary reported (under the player's mutex).
    std::int64_t lastIndex = -1;
    std::atomic<bool> isRemoved { false };
};

std::shared_ptr<MediaPlayer> MediaPlayer::make(platform::reactive::DateSchedulerPtr scheduler)
{
    return std::shared_ptr<MediaPlayer>(new MediaPlayer(std::move(scheduler)));
}

MediaPlayer::MediaPlayer(platform::reactive::DateSchedulerPtr scheduler)
    : m_scheduler(scheduler ? std::move(scheduler) : platform::reactive::QueueScheduler::make("MediaPlayer.clock"))
    , m_playbackQueue(platform::foundation::SerialQueue::make("MediaPlayer.playback"))
    , m_ratePipe(platform::reactive::Signal<float, platform::reactive::NoError>::pipe())
    , m_itemPipe(platform::reactive::Signal<std::shared_ptr<PlayerItem>, platform::reactive::NoError>::pipe())
    , m_sizePipe(platform::reactive::Signal<std::optional<AssetSize>, platform::reactive::NoError>::pipe())
    , m_framePipe(platform::reactive::Signal<Frame, platform::reactive::NoError>::pipe())
{
}

MediaPlayer::~MediaPlayer()
{
    if (m_wake)
        m_wake->dispose();
    if (m_itemSizeObservation)
        m_itemSizeObservation->dispose();
    for (auto& observer : m_observers)
        observer->isRemoved = true;
}

float MediaPlayer::rate() const
{
    std::lock_guard guard(m_mutex);
    return m_rate;
}

std::shared_ptr<PlayerItem> MediaPlayer::currentItem() const
{
    std::lock_guard guard(m_mutex);
    return m_item;
}

MediaTime MediaPlayer::currentTime() const
{
    auto item = currentItem();
    return item ? item->timeAt(m_scheduler->now()) : MediaTime::zero();
}

std::optional<MediaPlayer::Frame> MediaPlayer::currentFrame() const
{
    std::lock_guard guard(m_drawMutex);
    return m_currentFrame;
}

void MediaPlayer::resetReports(MediaTime time)
{
    for (auto& observer : m_observers)
        observer->lastIndex = indexAt(time, observer->interval);
}

std::vector<MediaPlayer::Report> MediaPlayer::reportsNow(MediaTime time)
{
    std::vector<Report> reports;
    for (auto& observer : m_observers)
        reports.push_back({observer, time});
    return reports;
}

void MediaPlayer::deliver(const std::vector<Report>& reports)
{
    for (const auto& report : reports) {
        auto observer = report.observer;
        auto run = [observer, time = report.time] {
            if (!observer->isRemoved)
                observer->block(time);
        };
        if (observer->queue)
            observer->queue->async(std::move(run));
        else
            run();
    }
}

void MediaPlayer::setRate(float rate)
{
    if (!(rate > 0))
        rate = 0;
    std::vector<Report> reports;
    std::uint64_t generation;
    {
        std::lock_guard guard(m_mutex);
        if (rate == m_rate)
            return;
        const auto now = m_scheduler->now();
        const MediaTime time = m_item ? m_item->timeAt(now) : MediaTime::zero();
        m_rate = rate;
        generation = ++m_generation;
        if (m_wake)
            m_wake->dispose();
        if (m_item) {
            m_item->setTimebase(time, rate, now);
            // Playing from the end arrives at the end again.
            if (rate != 0 && time >= m_item->duration())
                m_reachedEnd = false;
        }
        resetReports(time);
        reports = reportsNow(time);
    }
    m_ratePipe.input.send(rate);
    if (rate != 0) {
        // The next frames start drawing now rather than at the first frame's wake.
        m_playbackQueue->async([weakPlayer = weak_from_this()] {
            auto player = weakPlayer.lock();
            if (!player)
                return;
            if (auto item = player->m_shown.item.lock())
                player->prepareAhead(item, player->m_shown.time);
        });
    }
    deliver(reports);
    if (rate != 0)
        wake(generation);
}

void MediaPlayer::replaceCurrentItem(std::shared_ptr<PlayerItem> item)
{
    std::shared_ptr<PlayerItem> old;
    std::uint64_t generation;
    float rate;
    MediaTime time = MediaTime::zero();
    {
        std::lock_guard guard(m_mutex);
        if (item == m_item)
            return;
        const auto now = m_scheduler->now();
        old = std::exchange(m_item, item);
        if (old)
            old->setTimebase(old->timeAt(now), 0, now);
        if (item) {
            item->setClock(m_scheduler);
            time = item->timeAt(now);
            item->setTimebase(time, m_rate, now);
        }
        generation = ++m_generation;
        if (m_wake)
            m_wake->dispose();
        m_reachedEnd = false;
        m_lastFrame = -1;
        if (item && m_rate == 0) {
            const auto frameDuration = item->frameDuration();
            m_lastFrame = std::min(indexAt(time, frameDuration), lastFrameIndex(*item, frameDuration));
        }
        resetReports(time);
        rate = m_rate;
        if (m_itemSizeObservation)
            m_itemSizeObservation->dispose();
        m_itemSizeObservation = nullptr;
    }
    if (item) {
        std::weak_ptr<MediaPlayer> weakPlayer = weak_from_this();
        std::weak_ptr<PlayerItem> weakItem = item;
        auto observation = item->presentationSizeChanges().observeValues([weakPlayer, weakItem](const AssetSize& size) {
            auto player = weakPlayer.lock();
            if (player && player->currentItem() == weakItem.lock())
                player->m_sizePipe.input.send(size);
        });
        std::lock_guard guard(m_mutex);
        if (m_item == item)
            m_itemSizeObservation = observation;
        else
            observation->dispose();
    } else {
        std::lock_guard guard(m_drawMutex);
        m_currentFrame.reset();
    }
    // The old item's decoders go back to the shared cache on the queue that draws:
    // after the frame it may be drawing now, which the caller (an edit during
    // playback) does not wait for, and before the new item's first frame, which
    // takes them instead of opening its files again. Frames drawn ahead for the
    // old item are let go.
    m_playbackQueue->async([weakPlayer = weak_from_this(), old] {
        if (old)
            old->closeDrawing();
        if (auto player = weakPlayer.lock())
            player->prepareAhead(nullptr, MediaTime::zero());
    });
    m_itemPipe.input.send(item);
    m_sizePipe.input.send(item ? std::optional(item->presentationSize()) : std::nullopt);
    if (!item)
        return;
    if (rate != 0)
        wake(generation);
    else
        requestDraw({item, time, 0});
}

void MediaPlayer::seek(MediaTime time, MediaTime, MediaTime, std::function<void(bool)> completion)
{
    std::function<void(bool)> finished;
    std::vector<Report> reports;
    std::shared_ptr<PlayerItem> item;
    std::uint64_t seek = 0;
    {
        std::lock_guard guard(m_mutex);
        item = m_item;
        finished = std::exchange(m_seekCompletion, nullptr);
        if (item) {
            const auto now = m_scheduler->now();
            item->setTimebase(time, m_rate, now);
            time = item->timeAt(now);
            ++m_generation;
            if (m_wake)
                m_wake->dispose();
            m_reachedEnd = false;
            seek = ++m_seek;
            m_seekCompletion = std::move(completion);
            const auto frameDuration = item->frameDuration();
            m_lastFrame = std::min(indexAt(time, frameDuration), lastFrameIndex(*item, frameDuration));
            resetReports(time);
            reports = reportsNow(time);
            if (m_rate != 0)
                scheduleWake(time);
        }
    }
    if (finished)
        finished(false);
    if (!item) {
        if (completion)
            completion(false);
        return;
    }
    deliver(reports);
    requestDraw({item, time, seek});
}

MediaPlayer::TimeObserverToken MediaPlayer::addPeriodicTimeObserver(MediaTime interval, std::shared_ptr<platform::foundation::SerialQueue> queue,
    std::function<void(MediaTime)> block)
{
    auto observer = std::make_shared<TimeObserver>();
    observer->interval = interval.isNumeric() && interval > MediaTime::zero() ? interval : MediaTime::make(1, 60);
    observer->queue = std::move(queue);
    observer->block = std::move(block);
    std::uint64_t generation;
    bool playing;
    {
        std::lock_guard guard(m_mutex);
        observer->lastIndex = indexAt(m_item ? m_item->timeAt(m_scheduler->now()) : MediaTime::zero(), observer->interval);
        m_observers.push_back(observer);
        playing = m_rate != 0 && m_item;
        generation = ++m_generation;
        if (m_wake)
            m_wake->dispose();
    }
    // The timer is set again so that it includes the new observer's boundaries.
    if (playing)
        wake(generation);
    return observer;
}

void MediaPlayer::removeTimeObserver(const TimeObserverToken& token)
{
    if (!token)
        return;
    token->isRemoved = true;
    std::lock_guard guard(m_mutex);
    std::erase(m_observers, token);
}

void MediaPlayer::scheduleWake(MediaTime time)
{
    if (!m_item || m_rate == 0)
        return;
    const double now = time.seconds();
    double next = m_item->duration().seconds();
    for (auto& observer : m_observers)
        next = std::min(next, boundary(observer->lastIndex + 1, observer->interval).seconds());
    const auto frameDuration = m_item->frameDuration();
    next = std::min(next, boundary(std::max<std::int64_t>(m_lastFrame, indexAt(time, frameDuration)) + 1, frameDuration).seconds());
    const double delay = std::max(0.0, (next - now) / m_rate);
    const auto nanoseconds = std::chrono::nanoseconds(std::int64_t(std::floor(delay * 1e9)));
    std::weak_ptr<MediaPlayer> weakPlayer = weak_from_this();
    const auto generation = m_generation;
    m_wake = m_scheduler->scheduleAfter(nanoseconds, [weakPlayer, generation] {
        if (auto player = weakPlayer.lock())
            player->wake(generation);
    });
}

void MediaPlayer::wake(std::uint64_t generation)
{
    std::vector<Report> reports;
    std::optional<Draw> draw;
    std::shared_ptr<PlayerItem> item;
    bool ended = false;
    {
        std::lock_guard guard(m_mutex);
        if (generation != m_generation || !m_item || m_rate == 0)
            return;
        item = m_item;
        const auto now = m_scheduler->now();
        MediaTime time = item->timeAt(now);
        // Within the slack of the end is the end, exactly.
        if (time.seconds() + boundarySlack >= item->duration().seconds()) {
            time = item->duration();
            item->setTimebase(time, m_rate, now);
        }
        for (auto& observer : m_observers) {
            const auto index = indexAt(time, observer->interval);
            if (index > observer->lastIndex) {
                observer->lastIndex = index;
                reports.push_back({observer, std::min(boundary(index, observer->interval), item->duration())});
            }
        }
        const auto frameDuration = item->frameDuration();
        const auto frame = std::min(indexAt(time, frameDuration), lastFrameIndex(*item, frameDuration));
        if (frame != m_lastFrame) {
            m_lastFrame = frame;
            draw = Draw {item, boundary(frame, frameDuration), 0};
        }
        if (time >= item->duration()) {
            ended = !m_reachedEnd;
            m_reachedEnd = true;
        } else {
            scheduleWake(time);
        }
    }
    deliver(reports);
    if (draw)
        requestDraw(*draw);
    if (!ended)
        return;
    // Observers take the end time while the player still plays: their queues run
    // out before the end is announced and the player pauses.
    for (const auto& report : reports) {
        if (report.observer->queue && !report.observer->queue->isCurrent())
            report.observer->queue->sync([] { });
    }
    platform::foundation::NotificationCenter::defaultCenter().post(PlayerItem::didPlayToEndTimeNotification(), item);
    {
        std::lock_guard guard(m_mutex);
        // A handler seeked, replaced the item or changed the rate: it decided.
        if (generation != m_generation)
            return;
    }
    setRate(0);
}

void MediaPlayer::requestDraw(Draw draw)
{
    {
        std::lock_guard guard(m_drawMutex);
        const bool scheduled = !m_pendingDraws.empty();
        if (scheduled && draw.seek == 0 && m_pendingDraws.back().item == draw.item && m_pendingDraws.back().time < draw.time) {
            // Playing on while the queue is busy: the frames wait their turn (the
            // ones drawn ahead go out at once), up to the frames drawn ahead.
            m_pendingDraws.push_back(std::move(draw));
            if (m_pendingDraws.size() > framesAheadPlaying(*m_pendingDraws.back().item) + 1) {
                // The oldest is late; a seek it finishes passes to the next one.
                const auto seek = m_pendingDraws.front().seek;
                m_pendingDraws.pop_front();
                if (seek != 0 && m_pendingDraws.front().seek == 0)
                    m_pendingDraws.front().seek = seek;
            }
            return;
        }
        // A seek still waiting keeps its claim on being finished by this draw.
        for (const auto& pending : m_pendingDraws) {
            if (pending.seek != 0 && draw.seek == 0 && pending.item == draw.item)
                draw.seek = pending.seek;
        }
        m_pendingDraws.clear();
        m_pendingDraws.push_back(std::move(draw));
        if (scheduled)
            return;
    }
    std::weak_ptr<MediaPlayer> weakPlayer = weak_from_this();
    m_playbackQueue->async([weakPlayer] {
        if (auto player = weakPlayer.lock())
            player->drawPending();
    });
}

void MediaPlayer::drawPending()
{
    std::shared_ptr<PlayerItem> shownItem;
    MediaTime shownTime;
    for (;;) {
        std::optional<Draw> draw;
        bool superseded;
        {
            std::lock_guard guard(m_drawMutex);
            if (m_pendingDraws.empty())
                break;
            draw = std::move(m_pendingDraws.front());
            m_pendingDraws.pop_front();
            superseded = !m_pendingDraws.empty();
        }
        auto buffer = takePrepared(*draw);
        // A frame that is not ready and already followed by the next is skipped:
        // drawing it would only make the next one late too.
        if (!buffer && superseded && draw->seek == 0)
            continue;
        if (!buffer)
            buffer = draw->item->frame(draw->time);
        if (buffer)
            m_shown = {draw->item, draw->time, buffer};
        std::function<void(bool)> completion;
        {
            std::lock_guard guard(m_mutex);
            if (draw->item != m_item)
                continue;
            if (draw->seek != 0 && draw->seek == m_seek)
                completion = std::exchange(m_seekCompletion, nullptr);
        }
        if (buffer) {
            Frame frame {buffer, draw->time};
            {
                std::lock_guard guard(m_drawMutex);
                m_currentFrame = frame;
            }
            m_framePipe.input.send(frame);
        }
        if (completion)
            completion(true);
        shownItem = draw->item;
        shownTime = draw->time;
    }
    if (shownItem)
        prepareAhead(shownItem, shownTime);
}

std::size_t MediaPlayer::framesAheadPlaying(const PlayerItem& item)
{
    constexpr double budget = 64.0 * 1024 * 1024;
    const auto size = item.presentationSize();
    const double bytes = std::max(1.0, size.width * size.height * 4);
    return std::size_t(std::clamp(std::floor(budget / bytes), 2.0, 6.0));
}

std::shared_ptr<PixelBuffer> MediaPlayer::takePrepared(const Draw& draw)
{
    // The picture shown last, still on screen: a play that starts where a seek left it.
    if (m_shown.item.lock() == draw.item && m_shown.time == draw.time) {
        if (auto buffer = m_shown.buffer.lock())
            return buffer;
    }
    // A frame drawn ahead for this time is shown as it is; the ones before it are
    // late, and a different item's are of no use.
    while (!m_prepared.empty() && (m_prepared.front().item != draw.item || m_prepared.front().time < draw.time))
        m_prepared.pop_front();
    if (m_prepared.empty() || m_prepared.front().time != draw.time) {
        m_prepared.clear();
        return nullptr;
    }
    auto buffer = std::move(m_prepared.front().buffer);
    m_prepared.pop_front();
    return buffer;
}

void MediaPlayer::prepareAhead(const std::shared_ptr<PlayerItem>& item, const MediaTime& shown)
{
    if (!item) {
        m_prepared.clear();
        return;
    }
    const auto frameDuration = item->frameDuration();
    const auto last = lastFrameIndex(*item, frameDuration);
    std::int64_t index = indexAt(shown, frameDuration);
    // Only frames of this item that follow the one shown without a gap.
    if (!m_prepared.empty() && (m_prepared.front().item != item || m_prepared.front().index != index + 1))
        m_prepared.clear();
    if (!m_prepared.empty())
        index = m_prepared.back().index;
    for (;;) {
        std::size_t ahead;
        {
            // Only for the item shown now, and never before a frame asked for.
            std::scoped_lock guard(m_mutex, m_drawMutex);
            if (!m_pendingDraws.empty())
                return;
            ahead = m_item == item && m_rate != 0 ? framesAheadPlaying(*item) : 0;
        }
        if (ahead == 0) {
            m_prepared.clear();
            return;
        }
        if (m_prepared.size() >= ahead || ++index > last)
            return;
        const auto time = boundary(index, frameDuration);
        auto buffer = item->frame(time);
        if (!buffer)
            return;
        m_prepared.push_back({item, index, time, std::move(buffer)});
    }
}

}
