#pragma once

#include "Studio/Renderer/Renderer.hpp"
#include "Studio/UI/Component/Control.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/UI/Cursor.hpp"
#include "Platform/UI/CursorRectOwner.hpp"
#include "Platform/UI/Responder.hpp"
#include "Platform/UI/ScrollView.hpp"
#include "Platform/UI/TrackingArea.hpp"
#include "Platform/UI/ViewNodeHost.hpp"

#include <QColor>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {
class ClipView;
class Menu;
class ViewNode;
}

namespace studio {

class Composition;
class CompositionView;
class TimelineHeadView;
class TimelineInteraction;
class TimelineRenderProgressIndicator;
class TimelineRulerView;
class Track;
class WorkspaceView;

// The editor's timeline: the tracks of one composition under a time ruler that stays
// at the top of the visible area, a play head at `time` and a strip of the frames still
// rendering. It sizes its document for the scroll view it is in, zooms by
// `secondLength` (points per second; time t lies at x = 30 + t × secondLength) and
// hands its mouse and key events to the actions of its interaction. Main thread only.
class TimelineView : public Control,
                     public platform::ui::ViewNodeHost,
                     public platform::ui::Responder,
                     public platform::ui::CursorRectOwner,
                     public platform::ui::TrackingAreaOwner,
                     public platform::ui::DrawnDocument {
    Q_OBJECT

public:
    struct Metric {
        static constexpr double horizontalPad = 30;
        static constexpr double verticalPad = 25;
        static constexpr double headerSpacing = 10;
        static constexpr double rulerHeight = 25;
        static constexpr double renderProgressHeight = 6;
        static constexpr double headWidth = 9;
        static constexpr double headInset = 7;
    };
    // The zoom's range, twenty times out and in from the default; the zoom slider
    // shares it.
    static constexpr double minSecondLength = CompositionView::Default::secondLength / 20;
    static constexpr double maxSecondLength = CompositionView::Default::secondLength * 20;
    struct Color {
        static const QColor& background();
        static const QColor& pad();
    };

    using Selection = std::vector<std::shared_ptr<Track>>;
    using SecondLengthProperty = bindle::MutablePropertyProxy<QObject, double>;
    using SelectionProperty = bindle::MutablePropertyProxy<QObject, Selection>;
    struct Reactive {
        // Sends every new zoom; values bound into it are written on the main thread.
        std::shared_ptr<SecondLengthProperty> secondLength;
        // Sends the tracks of every new selection of the composition view.
        std::shared_ptr<SelectionProperty> selection;
    };

    // `renderThrottleScheduler` paces the render-progress updates (a background queue
    // when none is given; tests give a virtual clock).
    explicit TimelineView(QWidget* parent = nullptr, platform::reactive::DateSchedulerPtr renderThrottleScheduler = nullptr);
    ~TimelineView() override;

    const std::shared_ptr<TimelineInteraction>& interaction() const { return m_interaction; }
    std::shared_ptr<CompositionView> compositionView() const { return m_compositionView.lock(); }
    std::shared_ptr<TimelineRulerView> rulerView() const { return m_rulerView.lock(); }
    std::shared_ptr<TimelineHeadView> headView() const { return m_headView.lock(); }
    std::shared_ptr<TimelineRenderProgressIndicator> renderProgressIndicator() const { return m_renderProgressIndicator.lock(); }

    double secondLength() const { return m_secondLength; }
    // Values that are not finite and above 0 are refused, the others kept within the
    // zoom's range; a new value goes to the subviews, the layout and the signal.
    void setSecondLength(double secondLength);
    // Hands the zoom to the ruler, the strip and the composition view.
    void updateSecondLength();
    // The zoom at which the whole composition fills the enclosing scroll view's width
    // less the pads, unclamped: infinite for an empty composition, negative in a
    // narrow view. None outside a scroll view or without a renderer.
    std::optional<double> fittingSecondLength() const;

    // The commands of the editor's menus and toolbar (the sender is not used).
    void selectSelectionTool(QObject* sender = nullptr);
    void selectBladeTool(QObject* sender = nullptr);
    void selectCropTool(QObject* sender = nullptr);
    // Removes the selected tracks, one undo step.
    void deleteSelection(QObject* sender = nullptr);
    // Copies each selected track after itself, one undo step.
    void duplicate(QObject* sender = nullptr);
    // Twice the zoom, at most the largest.
    void zoomIn(QObject* sender = nullptr);
    // Half the zoom, at least the smallest.
    void zoomOut(QObject* sender = nullptr);
    // The fitting zoom within the range; nothing without one.
    void zoomToFit(QObject* sender = nullptr);
    // The menu items of the commands: removing and duplicating while their actions are
    // performable, zooming while there is room, fitting while a fit exists; the tools
    // always, checked while key.
    std::optional<bool> validate(QObject* item) override;
    // A control that never takes a click-performing command.
    bool respondsTo(const QString& selector) const override;
    // The menu of a right click at `point` (in this view): over a track, that track joins
    // the selection when it is not in it and the menu offers duplicating and deleting the
    // selection, sent to this view and validated by it; elsewhere none.
    std::unique_ptr<platform::ui::Menu> menuForTrack(QPoint point);

    const std::shared_ptr<Renderer>& renderer() const { return m_renderer; }
    // The composition view shows the renderer's composition; the strip follows its
    // pending frames from their next change on.
    void setRenderer(std::shared_ptr<Renderer> renderer);
    std::shared_ptr<Composition> composition() const;
    // Shows the renderer's pending frames and the composition's frame rate in the strip.
    virtual void updateRender();

    // Stored only; the crop action reads it.
    WorkspaceView* workspace() const;
    void setWorkspace(WorkspaceView* workspace);

    double time() const { return m_time; }
    // Moves the play head only.
    void setTime(double time);

    // The tracks of the selected track views, in selection order.
    Selection selection() const;
    void setSelection(const Selection& tracks);

    Reactive reactive();

    // The cursor shown over the whole view: the interaction's.
    const std::optional<platform::ui::Cursor>& shownCursor() const { return m_cursor; }

    // The clip view's bounds when the view is the document of a ClipView, else its own.
    petrin::Rect visibleRect() const;
    // Pins the ruler, the strip and the head's top to the top of the visible area.
    void layoutRulerView();
    // Puts the head at `time`.
    void layoutHeadView();
    // Ruler, head and strip, then the composition centred between the header and the bottom pad.
    void layout();
    petrin::Size intrinsicContentSize() const;
    // Marks the node tree for a layout before the next paint.
    void setNeedsLayout();

    // `point` in the superview's coordinates: the front node under it but the play head,
    // the root node (standing for this view) when no other, null outside the bounds.
    std::shared_ptr<platform::ui::ViewNode> hitTest(QPointF point) const;

    bool acceptsFirstResponder() const { return true; }
    const std::shared_ptr<platform::ui::TrackingArea>& trackingArea() const { return m_trackingArea; }
    // A fresh area over the bounds replaces the previous one.
    void updateTrackingAreas() override;

    // The whole timeline's size: inside a scroll view, at least the clip view's, of which
    // the widget keeps the size; elsewhere the widget's.
    QSize documentSize() const override;
    // A change of the composition view's size resizes the document.
    void hostInvalidateIntrinsicContentSize() override;
    // Scrolling draws from the clip view's new offset; the view itself stays put.
    void drawnOffsetDidChange() override;

protected:
    void resetCursorRects() override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class RootNode;
    friend class RootNode;

    void initSubviews();
    void addCommands();
    void viewDidMoveToSuperview();
    void viewWillDraw();
    void drawPad(QPainter& painter) const;
    // Offered to every performable action listening for its type; whether one took it.
    bool offer(const QEvent& qtEvent);
    void setShownCursor(std::optional<platform::ui::Cursor> cursor);
    platform::ui::ClipView* enclosingClipView() const;
    platform::ui::ScrollView* enclosingScrollView() const;
    // The intrinsic size, at least the clip view's.
    void updateSize();
    // A new size of the whole timeline, `before` invalid when it had none.
    void documentDidResize(QSize before);
    double headerHeight() const;
    petrin::Size measuredComposition() const;

    struct {
        bindle::AutodisposablePtr renderer;
        bindle::AutodisposablePtr cursor;
        bindle::AutodisposablePtr selection;
    } m_harkline;
    QMetaObject::Connection m_clipViewBounds;
    struct {
        platform::reactive::Signal<double, platform::reactive::NoError>::Pipe secondLength
            = platform::reactive::Signal<double, platform::reactive::NoError>::pipe();
    } m_pipe;
    std::weak_ptr<TimelineHeadView> m_headView;
    std::weak_ptr<TimelineRenderProgressIndicator> m_renderProgressIndicator;
    std::weak_ptr<TimelineRulerView> m_rulerView;
    std::weak_ptr<CompositionView> m_compositionView;
    std::shared_ptr<TimelineInteraction> m_interaction;
    double m_secondLength;
    std::shared_ptr<Renderer> m_renderer;
    QPointer<WorkspaceView> m_workspace;
    double m_time = 0;
    std::optional<platform::ui::Cursor> m_cursor;
    std::shared_ptr<platform::ui::TrackingArea> m_trackingArea;
    platform::reactive::DateSchedulerPtr m_renderThrottleScheduler;
    bool m_layingOut = false;
    bool m_sizeUpdateQueued = false;
    // Invalid outside a scroll view.
    QSize m_documentSize;
};

}
