#pragma once

// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Bindle/Autodisposable.hpp"
#include "Platform/Reactive/Disposable.hpp"

#include "Platform/UI/Button.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/Responder.hpp"
#include "Platform/UI/StackView.hpp"
#include "Studio/UI/View/Toolbar/EditButton.hpp"
#include "Studio/UI/View/Toolbar/PlaybackControlView.hpp"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace studio {

class Player;
class TimelineAction;
class TimelineView;

// The bar above the editor's timeline: the selection, blade and crop tools acting as
// one group of radio buttons over the timeline's key action, Duplicate and Delete
// enabled by the selection, the crop tool's Done and Reset in a stack shown only while
// cropping, and the playback controls. Answers the playback menu commands. Every
// binding delivers on the main thread. Main thread only.
class ToolbarView : public QWidget, public platform::ui::Responder, public platform::ui::NibAwaking {
public:
    struct Color {
        static QColor background();
    };

    explicit ToolbarView(QWidget* parent = nullptr);
    ~ToolbarView() override;

    // The controls laid out in code: the edit stack (Done, Reset) and the play stack
    // (the three tools, Duplicate, Delete, zoom, configuration, the playback controls);
    // awoken.
    static ToolbarView* buildDefault(QWidget* parent = nullptr);

    platform::ui::StackView* editView() const { return m_outlets.editView.data(); }
    void setEditView(platform::ui::StackView* view) { m_outlets.editView = view; }
    EditDoneButton* editDoneButton() const { return m_outlets.editDoneButton.data(); }
    void setEditDoneButton(EditDoneButton* button) { m_outlets.editDoneButton = button; }
    EditResetButton* editResetButton() const { return m_outlets.editResetButton.data(); }
    void setEditResetButton(EditResetButton* button) { m_outlets.editResetButton = button; }
    platform::ui::StackView* playView() const { return m_outlets.playView.data(); }
    void setPlayView(platform::ui::StackView* view) { m_outlets.playView = view; }
    platform::ui::Button* selectToolButton() const { return m_outlets.selectToolButton.data(); }
    void setSelectToolButton(platform::ui::Button* button) { m_outlets.selectToolButton = button; }
    platform::ui::Button* bladeToolButton() const { return m_outlets.bladeToolButton.data(); }
    void setBladeToolButton(platform::ui::Button* button) { m_outlets.bladeToolButton = button; }
    platform::ui::Button* cropToolButton() const { return m_outlets.cropToolButton.data(); }
    void setCropToolButton(platform::ui::Button* button) { m_outlets.cropToolButton = button; }
    platform::ui::Button* duplicateButton() const { return m_outlets.duplicateButton.data(); }
    void setDuplicateButton(platform::ui::Button* button) { m_outlets.duplicateButton = button; }
    platform::ui::Button* deleteButton() const { return m_outlets.deleteButton.data(); }
    void setDeleteButton(platform::ui::Button* button) { m_outlets.deleteButton = button; }
    // Connected by whoever lays the toolbar out; the toolbar itself does not use them.
    platform::ui::Button* zoomButton() const { return m_outlets.zoomButton.data(); }
    void setZoomButton(platform::ui::Button* button) { m_outlets.zoomButton = button; }
    platform::ui::Button* configurationButton() const { return m_outlets.configurationButton.data(); }
    void setConfigurationButton(platform::ui::Button* button) { m_outlets.configurationButton = button; }
    PlaybackControlView* playbackControlView() const { return m_outlets.playbackControlView.data(); }
    void setPlaybackControlView(PlaybackControlView* view) { m_outlets.playbackControlView = view; }

    TimelineView* timeline() const { return m_timeline.data(); }
    // Every store, of none too, ends the bindings to the previous timeline and binds
    // the controls that exist to this one's interaction.
    void setTimeline(TimelineView* timeline);

    // The playback control view's; none and dropped without one.
    std::shared_ptr<Player> player() const;
    void setPlayer(const std::shared_ptr<Player>& player);

    // The dark grey background.
    void awakeFromNib() override;

    // "togglePlayback:": pauses a playing player, plays a paused one.
    void togglePlayback(QObject* sender);
    // "toggleLooping:": flips the player's looping.
    void toggleLooping(QObject* sender);
    // Always enabled; the playback item reads "Pause" while playing and "Play"
    // otherwise, the looping item is on while the player loops.
    std::optional<bool> validate(QObject* item) override;

private:
    // The button on exactly while `action` is key, and always enabled; a press on an off
    // button makes the action key, a press on the on button is ignored.
    static platform::reactive::DisposablePtr bindTool(platform::ui::Button& button, const std::shared_ptr<TimelineAction>& action);
    // The button enabled while `action` is performable; a press performs it with the
    // button as sender.
    static platform::reactive::DisposablePtr bindPush(platform::ui::Button& button, const std::shared_ptr<TimelineAction>& action);
    // The stack hidden while `action`'s key state is `hiddenWhenKey`.
    static platform::reactive::DisposablePtr bindStack(QWidget& stack, const std::shared_ptr<TimelineAction>& action, bool hiddenWhenKey);

    struct {
        QPointer<platform::ui::StackView> editView;
        QPointer<EditDoneButton> editDoneButton;
        QPointer<EditResetButton> editResetButton;
        QPointer<platform::ui::StackView> playView;
        QPointer<platform::ui::Button> selectToolButton;
        QPointer<platform::ui::Button> bladeToolButton;
        QPointer<platform::ui::Button> cropToolButton;
        QPointer<platform::ui::Button> duplicateButton;
        QPointer<platform::ui::Button> deleteButton;
        QPointer<platform::ui::Button> zoomButton;
        QPointer<platform::ui::Button> configurationButton;
        QPointer<PlaybackControlView> playbackControlView;
    } m_outlets;
    struct {
        bindle::AutodisposablePtr timeline;
    } m_harkline;
    QPointer<TimelineView> m_timeline;
};

}
