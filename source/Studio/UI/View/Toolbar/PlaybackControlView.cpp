#include "Studio/UI/View/Toolbar/PlaybackControlView.hpp"

#include "Studio/Output/Player.hpp"
#include "Studio/UI/View/Toolbar/PlaybackButton.hpp"
#include "Studio/UI/View/Toolbar/PlaybackProgressView.hpp"

#include "Bindle/Observe.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Image.hpp"

#include <QHBoxLayout>

namespace studio {

PlaybackControlView::PlaybackControlView(QWidget* parent)
    : QWidget(parent)
{
    Responder::addAction(QStringLiteral("togglePlayback:"), [this](QObject* sender) { togglePlayback(sender); });
    Responder::addAction(QStringLiteral("toggleRepeat:"), [this](QObject* sender) { toggleRepeat(sender); });
}

PlaybackControlView::~PlaybackControlView() = default;

PlaybackControlView* PlaybackControlView::buildDefault(QWidget* parent)
{
    auto* view = new PlaybackControlView(parent);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* playback = new PlaybackButton(view);
    auto* repeat = new platform::ui::Button(view);
    repeat->setTitle(QStringLiteral("Repeat"));
    repeat->setButtonType(platform::ui::ButtonType::toggle);
    auto* progress = new PlaybackProgressView(view);
    const std::pair<platform::ui::Button*, const char*> actions[] = {{playback, "togglePlayback:"}, {repeat, "toggleRepeat:"}};
    // The play/pause image stands alone; the repeat title needs its bezel to be read on
    // the toolbar's dark grey.
    playback->setBordered(false);
    for (const auto& [button, action] : actions) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAction(QString::fromLatin1(action));
        button->setTarget(view);
        layout->addWidget(button);
    }
    layout->addWidget(progress);
    view->setPlaybackButton(playback);
    view->setRepeatButton(repeat);
    view->setProgressView(progress);
    view->updateControls();
    return view;
}

void PlaybackControlView::setPlayer(const std::shared_ptr<Player>& player)
{
    m_player = player;
    auto subscriptions = platform::reactive::CompositeDisposable::make();
    if (player) {
        QPointer<PlaybackControlView> weak(this);
        const auto update = [weak](const auto&) {
            if (weak)
                weak->updateControls();
        };
        // The changes the rate property is made of: a property made here would end, and
        // its signal with it, as soon as it was let go.
        subscriptions->add(bindle::observe(player->rateChanges(), bindle::ObservationMode::ui, update));
        subscriptions->add(bindle::observe(player->playbackTimeChanges(), bindle::ObservationMode::ui, [weak](double time) {
            if (weak && weak->m_progressView)
                weak->m_progressView->setTime(time);
        }));
        subscriptions->add(bindle::observe(player->isLoopingChanges(), bindle::ObservationMode::ui, update));
    }
    m_harkline.player = bindle::autodispose(subscriptions);
    updateControls();
}

void PlaybackControlView::togglePlayback(QObject*)
{
    // The rate's change updates the controls.
    togglePlayback(player());
}

void PlaybackControlView::togglePlayback(const std::shared_ptr<Player>& player)
{
    if (player)
        player->togglePlayback();
}

void PlaybackControlView::toggleLooping(const std::shared_ptr<Player>& player)
{
    if (player)
        player->setIsLooping(!player->isLooping());
}

void PlaybackControlView::toggleRepeat(QObject*)
{
    toggleLooping(player());
    updateControls();
}

void PlaybackControlView::updateControls()
{
    using platform::ui::ButtonType;
    using platform::ui::ControlState;
    const auto player = this->player();
    const bool playing = player && player->isPlaying();
    const bool looping = player && player->isLooping();
    if (auto* button = m_playbackButton.data()) {
        button->setEnabled(player != nullptr);
        // A push button keeps whatever checked state it had: the state is set while the
        // button can hold one.
        if (playing) {
            button->setButtonType(ButtonType::switchButton);
            button->setState(ControlState::on);
        } else {
            button->setState(ControlState::off);
            button->setButtonType(ButtonType::push);
        }
        auto image = playing ? button->pauseImage() : button->playImage();
        if (!image)
            image = platform::ui::Image::named(playing ? "Icon.Studio.Pause" : "Icon.Studio.Play");
        if (image)
            button->setImage(*image);
        else
            platform::foundation::systemLog("Couldn't create playback button image, it's not set in the interface builder and not found in the main bundle.");
    }
    if (auto* button = m_repeatButton.data()) {
        button->setEnabled(player != nullptr);
        button->setState(looping ? ControlState::on : ControlState::off);
    }
}

}
