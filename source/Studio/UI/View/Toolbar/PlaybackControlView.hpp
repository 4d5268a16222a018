#pragma once

// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Bindle/Autodisposable.hpp"

#include "Platform/UI/Responder.hpp"
#include "Studio/UI/View/Toolbar/PlaybackButton.hpp"
#include "Studio/UI/View/Toolbar/PlaybackProgressView.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace studio {

class Player;

// The play/pause button, the repeat button and the playback time of the editor's
// player. Follows the player's rate, looping and time on the main thread; never owns
// the player. Main thread only.
class PlaybackControlView : public QWidget, public platform::ui::Responder {
public:
    explicit PlaybackControlView(QWidget* parent = nullptr);
    ~PlaybackControlView() override;

    // The three controls in a row, each sending its action here.
    static PlaybackControlView* buildDefault(QWidget* parent = nullptr);

    PlaybackButton* playbackButton() const { return m_playbackButton.data(); }
    void setPlaybackButton(PlaybackButton* button) { m_playbackButton = button; }
    platform::ui::Button* repeatButton() const { return m_repeatButton.data(); }
    void setRepeatButton(platform::ui::Button* button) { m_repeatButton = button; }
    PlaybackProgressView* progressView() const { return m_progressView.data(); }
    void setProgressView(PlaybackProgressView* view) { m_progressView = view; }

    std::shared_ptr<Player> player() const { return m_player.lock(); }
    // Every store, of the same player or of none too, follows it anew and updates the controls.
    void setPlayer(const std::shared_ptr<Player>& player);

    // "togglePlayback:": pauses a playing player, plays a paused one.
    void togglePlayback(QObject* sender);
    // The same for any player; nothing without one.
    static void togglePlayback(const std::shared_ptr<Player>& player);
    // Flips the player's looping; nothing without one.
    static void toggleLooping(const std::shared_ptr<Player>& player);
    // "toggleRepeat:": flips the player's looping, then updates the controls.
    void toggleRepeat(QObject* sender);

    // Enabled with a player; the play/pause button on (a switch) while playing, a push
    // button otherwise, with the image of what a press does; the repeat button on while
    // looping.
    void updateControls();

private:
    QPointer<PlaybackButton> m_playbackButton;
    QPointer<platform::ui::Button> m_repeatButton;
    QPointer<PlaybackProgressView> m_progressView;
    struct {
        bindle::AutodisposablePtr player;
    } m_harkline;
    std::weak_ptr<Player> m_player;
};

}
