#pragma once

// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"

#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace studio {

class Composition;
class Editor;
class EditorView;
class Player;
class PlayerView;

// The workspace pane of the editor: shows the composition in a player view and, in
// its `edit` state, the uncropped frame with a shadow and a margin under the crop
// overlay of an editor view. Owns the player and the editor, made with the view and
// never replaced. The player view's geometry follows the constraints it and its
// player view record: the largest rectangle of the video's aspect not above its size,
// inside the view less the margin, centred. Main thread only.
class WorkspaceView : public QWidget {
public:
    enum class State { play, edit };

    struct Shadow {
        QColor color;
        QPointF offset;
        double blurRadius = 0;
    };
    struct Color {
        static QColor background();
    };
    struct Shadows {
        static const Shadow& player();
    };

    class Reactive {
    public:
        explicit Reactive(WorkspaceView& view) : m_view(&view) { }
        // Its changes arrive through the state signal; its producer sends the current value first.
        std::shared_ptr<bindle::PropertyProxy<QObject, State>> state() const;

    private:
        WorkspaceView* m_view;
    };

    explicit WorkspaceView(QWidget* parent = nullptr);
    ~WorkspaceView() override;

    const std::shared_ptr<Editor>& editor() const { return m_editor; }
    const std::shared_ptr<Player>& player() const { return m_player; }

    PlayerView* playerView() const { return m_playerView.data(); }
    EditorView* editorView() const { return m_editorView.data(); }

    const std::shared_ptr<Composition>& composition() const { return m_composition; }
    // Hands the composition to the editor, then to the player.
    void setComposition(std::shared_ptr<Composition> composition);

    State state() const { return m_synchronized.state.get(); }
    // A new value is stored, sent on the state signal and shown.
    void setState(State state);
    platform::reactive::Signal<State, platform::reactive::NoError> stateChanges() const { return m_pipe.state.output; }
    Reactive reactive() { return Reactive(*this); }

    // The shadow painted around the player view, none in `play`.
    const std::optional<Shadow>& playerShadow() const { return m_playerShadow; }

    // Where a player view lies in `bounds` with `margins` kept free on each side:
    // the largest rectangle of the aspect of `size` not above it, centred; the whole
    // rectangle inside the margins without a size.
    static QRect playerFrame(const QRect& bounds, QSizeF margins, const std::optional<QSizeF>& size);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initHarkline();
    void initSubviews();
    // Shows the current state: presentation, overlay, shadow and margins.
    void update();
    // Places both subviews as their constraints say.
    void layoutSubviews();
    const QImage& shadowImage(QSize size);

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<State> state { State::play, lock() };
    };
    struct Pipe {
        platform::reactive::Signal<State, platform::reactive::NoError>::Pipe state
            = platform::reactive::Signal<State, platform::reactive::NoError>::pipe();
    };

    bindle::AutodisposablePtr m_harkline;
    mutable Synchronized m_synchronized;
    Pipe m_pipe;
    QPointer<PlayerView> m_playerView;
    QPointer<EditorView> m_editorView;
    std::shared_ptr<Composition> m_composition;
    std::shared_ptr<Editor> m_editor;
    std::shared_ptr<Player> m_player;
    std::optional<Shadow> m_playerShadow;
    QImage m_shadowImage;
};

}
