#include "Studio/Output/Player.hpp"

#include "Studio/Output/VideoComposition.hpp"
#include "Studio/Studio/Composition.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Media/PlayerItem.hpp"
#include "Sturdel/Fatal.hpp"

namespace studio {

using platform::media::MediaTime;
using platform::reactive::NoError;
using platform::reactive::Unit;

namespace {

// Observes the default center's notifications of that name from that sender on
// the posting thread, until the result is released.
bindle::AutodisposablePtr observeNotification(const std::string& name, std::shared_ptr<void> sender, std::function<void()> block)
{
    auto& center = platform::foundation::NotificationCenter::defaultCenter();
    auto token = center.addObserver(name, sender, nullptr, [block = std::move(block)](const platform::foundation::Notification&) { block(); });
    return bindle::autodispose(platform::reactive::ActionDisposable::make([token] {
        platform::foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }));
}

std::string description(VideoPresentation presentation)
{
    return presentation.isPlay() ? "play" : "edit(crop)";
}

Size presentedSize(const Composition& composition, VideoPresentation presentation)
{
    return presentation.isPlay() ? composition.size() : composition.intrinsicSize();
}

bool equal(const std::optional<Size>& a, const std::optional<Size>& b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

}

std::shared_ptr<Player> Player::make(platform::reactive::DateSchedulerPtr scheduler)
{
    auto player = std::shared_ptr<Player>(new Player(std::move(scheduler)));
    player->start();
    return player;
}

Player::Player(platform::reactive::DateSchedulerPtr scheduler)
    : MediaPlayer(std::move(scheduler))
{
}

void Player::start()
{
    std::weak_ptr<Player> weakSelf = std::static_pointer_cast<Player>(shared_from_this());
    std::shared_ptr<platform::foundation::SerialQueue> queue;
    auto state = platform::reactive::CompositeDisposable::make();
    state->add(periodicTime(timeObserverInterval, &queue).observeValues([weakSelf](double time) {
        if (auto self = weakSelf.lock())
            self->handlePeriodic(time);
    }));
    state->add(m_pipe.willPlay.output.observeValues([weakSelf](const Unit&) {
        if (auto self = weakSelf.lock())
            self->handleWillPlay();
    }));
    m_timeObserverQueue.set(queue);
    m_harkline.state.set(bindle::autodispose(state));
}

Player::~Player()
{
    // The item goes first, so nothing draws or ends for a player being released.
    m_harkline.item.set(nullptr);
    m_harkline.composition.set(nullptr);
    m_harkline.state.set(nullptr);
}

std::shared_ptr<platform::foundation::SerialQueue> Player::timeObserverQueue() const
{
    return m_timeObserverQueue.get().lock();
}

void Player::setComposition(const std::shared_ptr<Composition>& composition)
{
    if (m_synchronized.composition.get() == composition)
        return;
    m_synchronized.composition.set(composition);
    bindle::AutodisposablePtr subscriptions;
    if (composition) {
        std::weak_ptr<Player> weakSelf = std::static_pointer_cast<Player>(shared_from_this());
        auto set = platform::reactive::CompositeDisposable::make();
        set->add(observeNotification(Composition::compositionDidChangeNotification(), composition, [weakSelf] {
            if (auto self = weakSelf.lock())
                self->updateCurrentItem();
        }));
        set->add(observeNotification(Composition::configurationDidChangeNotification(), composition, [weakSelf] {
            if (auto self = weakSelf.lock())
                self->updateCompositionSize();
        }));
        subscriptions = bindle::autodispose(set);
    }
    m_harkline.composition.set(subscriptions);
    updateCurrentItem();
    updateCompositionSize();
}

void Player::setPresentation(VideoPresentation presentation)
{
    if (m_synchronized.presentation.get() == presentation)
        return;
    m_synchronized.presentation.set(presentation);
    updateCurrentItem();
    updateCompositionSize();
}

void Player::setCompositionSize(const std::optional<Size>& size)
{
    if (equal(m_synchronized.size.get(), size))
        return;
    m_synchronized.size.set(size);
    m_pipe.compositionSize.input.send(size);
}

void Player::updateCompositionSize()
{
    auto composition = this->composition();
    if (!composition)
        return setCompositionSize(std::nullopt);
    setCompositionSize(presentedSize(*composition, presentation()));
}

MediaTime Player::playbackTime() const
{
    return MediaTime::makeWithSeconds(m_synchronized.playback.get(), 600);
}

void Player::seek(double seconds)
{
    const auto time = MediaTime::makeWithSeconds(seconds, 600);
    MediaPlayer::seek(time, MediaTime::zero(), MediaTime::zero());
}

void Player::setIsLooping(bool isLooping)
{
    if (m_synchronized.isLooping.get() == isLooping)
        return;
    m_synchronized.isLooping.set(isLooping);
    m_pipe.isLooping.input.send(isLooping);
}

void Player::setRate(float rate)
{
    {
        std::lock_guard guard(m_rateRequests.mutex);
        ++m_rateRequests.count;
        m_rateRequests.rate = rate;
    }
    applyRate(rate);
    std::lock_guard guard(m_rateRequests.mutex);
    ++m_rateRequests.applied;
}

void Player::togglePlayback()
{
    // Read once no rebuild runs on another thread: its pause around the new item is
    // not the player's state. A rebuild starting after the read takes this change
    // for a request made meanwhile.
    bool playing;
    {
        std::lock_guard rebuild(m_rebuildMutex);
        playing = isPlaying();
    }
    setRate(playing ? 0 : 1);
}

void Player::applyRate(float rate)
{
    // The engine plays forward only.
    if (!(rate > 0))
        rate = 0;
    const float old = MediaPlayer::rate();
    if (rate == old)
        return;
    const bool plays = old == 0 && rate != 0;
    const bool pauses = old != 0 && rate == 0;
    if (plays)
        m_pipe.willPlay.input.send(Unit {});
    if (pauses)
        m_pipe.willPause.input.send(Unit {});
    MediaPlayer::setRate(rate);
    if (plays)
        m_pipe.didPlay.input.send(Unit {});
    if (pauses)
        m_pipe.didPause.input.send(Unit {});
}

std::shared_ptr<platform::media::PlayerItem> Player::makePlayerItem(const Composition& composition, VideoPresentation presentation)
{
    auto primitive = composition.primitive();
    auto item = platform::media::PlayerItem::make(primitive.asset());
    auto video = primitive.video();
    const auto pixels = presentedSize(composition, presentation).pixels();
    const platform::media::AssetSize target {pixels.width, pixels.height};
    if (video->renderSize() == target) {
        item->setVideoComposition(std::move(video));
        return item;
    }
    auto resized = video->mutableCopy();
    if (!resized)
        sturdel::fatal("Cannot create PlayerItem from composition for presentation: " + description(presentation));
    resized->setRenderSize(target);
    item->setVideoComposition(std::move(resized));
    return item;
}

void Player::updateCurrentItem()
{
    std::lock_guard rebuild(m_rebuildMutex);
    std::uint64_t requests;
    std::optional<float> pending;
    {
        std::lock_guard guard(m_rateRequests.mutex);
        requests = m_rateRequests.count;
        // A rate asked for but not applied yet is what the player is about to have.
        if (m_rateRequests.applied != requests)
            pending = m_rateRequests.rate;
    }
    const bool wasPlaying = isPlaying();
    applyRate(0);
    std::shared_ptr<platform::media::PlayerItem> item;
    if (auto composition = this->composition()) {
        const auto presentation = this->presentation();
        item = makePlayerItem(*composition, presentation);
        ++m_itemBuilds;
        if (auto video = item->videoComposition()) {
            auto instructions = video->instructions();
            if (!instructions.empty()) {
                if (auto layer = std::dynamic_pointer_cast<VideoComposition::LayerInstruction>(instructions.front()))
                    layer->setPresentation(presentation);
            }
        }
        item->seek(playbackTime());
    }
    setCurrentItem(item);
    // Resume as before the rebuild unless a rate was asked for since; one asked for
    // while this resume runs is applied again after it, so the last request wins.
    float target = pending.value_or(wasPlaying ? 1.0f : 0.0f);
    while (true) {
        const float current = rate();
        {
            std::lock_guard guard(m_rateRequests.mutex);
            if (m_rateRequests.count != requests)
                target = m_rateRequests.rate;
            else if (target == current)
                return;
            requests = m_rateRequests.count;
        }
        applyRate(target);
        std::lock_guard guard(m_rateRequests.mutex);
        if (m_rateRequests.count == requests)
            return;
    }
}

void Player::setCurrentItem(const std::shared_ptr<platform::media::PlayerItem>& item)
{
    if (item == currentItem())
        return;
    if (!item) {
        if (currentItem())
            replaceCurrentItem(nullptr);
        m_harkline.item.set(nullptr);
        return;
    }
    replaceCurrentItem(item);
    std::weak_ptr<Player> weakSelf = std::static_pointer_cast<Player>(shared_from_this());
    m_harkline.item.set(observeNotification(platform::media::PlayerItem::didPlayToEndTimeNotification(), item, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->handleEnd();
    }));
}

void Player::handleEnd()
{
    if (!isLooping())
        return;
    seek(0.0);
    pause();
    m_synchronized.playback.set(0);
    play();
}

void Player::handleWillPlay()
{
    const double playback = m_synchronized.playback.get();
    auto composition = this->composition();
    const double duration = composition ? composition->time().duration : 0;
    seek(playback >= duration ? 0.0 : playback);
}

void Player::handlePeriodic(double time)
{
    if (!isPlaying())
        return;
    if (!isRenderable()) {
        setIsRenderable(true);
        updateCurrentItem();
    }
    setPlayback(time);
}

void Player::setPlayback(double time)
{
    m_synchronized.playback.set(time);
    m_pipe.playbackTime.input.send(time);
}

double Player::Time::duration() const
{
    auto composition = m_player->composition();
    return composition ? composition->time().duration : 0;
}

double Player::Time::current() const
{
    return m_player->currentTime().seconds();
}

double Player::Time::playback() const
{
    return m_player->m_synchronized.playback.get();
}

void Player::Time::setPlayback(double time) const
{
    const double duration = this->duration();
    bool renderable = false;
    if (m_player->composition() && duration > 0 && time >= 0 && time <= duration) {
        m_player->seek(time);
        renderable = true;
    }
    m_player->pause();
    m_player->setPlayback(time);
    if (m_player->isRenderable() != renderable) {
        m_player->setIsRenderable(renderable);
        m_player->updateCurrentItem();
    }
}

platform::reactive::Signal<double, NoError> Player::periodicTime(double interval, std::shared_ptr<platform::foundation::SerialQueue>* queueOut)
{
    std::weak_ptr<Player> weakSelf = std::static_pointer_cast<Player>(shared_from_this());
    return platform::reactive::Signal<double, NoError>::make([&](const platform::reactive::Observer<double, NoError>& input) -> platform::reactive::DisposablePtr {
        auto self = weakSelf.lock();
        if (!self)
            return nullptr;
        auto queue = platform::foundation::SerialQueue::make("TimeObserver");
        if (queueOut)
            *queueOut = queue;
        auto token = self->addPeriodicTimeObserver(MediaTime::makeWithSeconds(interval, 600), queue, [input](MediaTime time) { input.send(time.seconds()); });
        return platform::reactive::ActionDisposable::make([weakSelf, token] {
            if (auto self = weakSelf.lock())
                self->removeTimeObserver(token);
        });
    });
}

std::shared_ptr<platform::reactive::Property<double>> Player::PlayerTime::current() const
{
    return current(timeObserverInterval);
}

std::shared_ptr<platform::reactive::Property<double>> Player::PlayerTime::current(double interval) const
{
    return platform::reactive::Property<double>::make(m_player->time().current(), m_player->periodicTime(interval));
}

std::shared_ptr<bindle::MutablePropertyProxy<Player, double>> Player::PlayerTime::playback() const
{
    bindle::PropertyAccessor<Player, double> accessor(
        [](const Player& player) { return player.m_synchronized.playback.get(); },
        [](Player& player, const double& time) { player.time().setPlayback(time); }, "playback");
    return bindle::MutablePropertyProxy<Player, double>::make(m_player, std::move(accessor), m_player->playbackTimeChanges(), nullptr, nullptr);
}

std::shared_ptr<platform::reactive::Property<std::optional<Size>>> Player::Reactive::compositionSize() const
{
    return platform::reactive::Property<std::optional<Size>>::make(m_player->compositionSize(), m_player->compositionSizeChanges());
}

std::shared_ptr<platform::reactive::Property<float>> Player::Reactive::rate() const
{
    return platform::reactive::Property<float>::make(m_player->rate(), m_player->rateChanges());
}

std::shared_ptr<platform::reactive::Property<bool>> Player::Reactive::isLooping() const
{
    return platform::reactive::Property<bool>::make(m_player->isLooping(), m_player->isLoopingChanges());
}

platform::reactive::Signal<Unit, NoError> Player::Reactive::willPlay() const { return m_player->m_pipe.willPlay.output; }
platform::reactive::Signal<Unit, NoError> Player::Reactive::didPlay() const { return m_player->m_pipe.didPlay.output; }
platform::reactive::Signal<Unit, NoError> Player::Reactive::willPause() const { return m_player->m_pipe.willPause.output; }
platform::reactive::Signal<Unit, NoError> Player::Reactive::didPause() const { return m_player->m_pipe.didPause.output; }

std::shared_ptr<platform::reactive::Property<std::optional<platform::media::AssetSize>>> presentationSize(
    const std::shared_ptr<platform::media::MediaPlayer>& player)
{
    auto item = player->currentItem();
    return platform::reactive::Property<std::optional<platform::media::AssetSize>>::make(
        item ? std::optional(item->presentationSize()) : std::nullopt, player->presentationSizeChanges());
}

}
