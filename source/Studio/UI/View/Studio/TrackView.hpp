#pragma once

#include "Studio/UI/Action/TrimTimelineAction.hpp"
#include "Studio/UI/View/View.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"

#include <QBrush>
#include <QColor>
#include <QPainterPath>

#include <memory>

namespace studio {

class CompositionView;
class Track;
class TrackPreviewView;
class TrackTrimHandleView;

// One track on the timeline: a rounded rectangle as wide as the track's duration at
// the zoom (`secondLength`, points per second) and `Metric::height` high, framed in
// the selection's colour, filled by the track's thumbnails and carrying a trim handle
// at each end, above the thumbnails. It handles no events itself: the timeline's
// actions select it, drag it and trim it. Main thread only.
class TrackView : public View, public TimelineSubview {
public:
    struct Metric {
        static constexpr double height = 60;
        // A selected handle's ring and a drop position's ring.
        static constexpr double borderWidth = 2;
    };
    struct Color {
        static const QColor& border();
        static const QColor& borderSelected();
        static const QColor& dropPositionBorder();
        static const QColor& dropPositionBackground();
        static const QColor& trimHandleMid();
        static const QColor& trimHandleEnd();
        static const QColor& shadow();
    };
    using FlagSignal = platform::reactive::Signal<bool, platform::reactive::NoError>;
    struct Reactive {
        std::shared_ptr<bindle::PropertyProxy<TrackView, bool>> isSelected;
        std::shared_ptr<bindle::PropertyProxy<TrackView, bool>> isDragging;
    };

    const std::shared_ptr<Track>& track() const { return m_track; }
    // Follows the track's time (its trim and time scale) from now on.
    void setTrack(std::shared_ptr<Track> track);
    double secondLength() const { return m_secondLength; }
    void setSecondLength(double secondLength);
    bool isSelected() const { return m_isSelected; }
    // Redraws and sends only on a change.
    void setSelected(bool isSelected);
    bool isDragging() const { return m_isDragging; }
    // A dragged track casts a shadow; redraws and sends only on a change.
    void setDragging(bool isDragging);
    // Each sends a value only when its flag changed.
    Reactive reactive();

    // The composition view holding this track view, directly or through its storyline view.
    std::shared_ptr<CompositionView> compositionView() const;
    std::shared_ptr<TrackPreviewView> previewView() const { return m_previewView.lock(); }
    std::shared_ptr<TrackTrimHandleView> leftTrimHandleView() const { return m_leftTrimHandleView.lock(); }
    std::shared_ptr<TrackTrimHandleView> rightTrimHandleView() const { return m_rightTrimHandleView.lock(); }

    // The track's rounded duration at the zoom wide (no width without a track), `Metric::height` high.
    petrin::Size intrinsicContentSize() const override;
    // Also has an enclosing container measure again.
    void invalidateIntrinsicContentSize() override;
    // A new size lays the node out again.
    void setFrame(const petrin::Rect& frame) override;
    void layout() override;
    bool drawsContent() const override { return true; }
    bool drawsWithinBounds() const override { return true; }
    // Kept while its only translucent pixels are its body's rounded corners: not while a
    // handle's ring lies over them, nor when it is too narrow for its strip and handles
    // to stay clear of them.
    bool keepsImage() const override;
    void draw(QPainter& painter, const petrin::Rect& dirtyRect) override;

    // A translucent blue slot with a blue ring: where a dragged track came from.
    static void drawDropPosition(QPainter& painter, const petrin::Rect& frame);

protected:
    // The preview, then the left and the right handle, so that the handles lie above.
    void initialize() override;

private:
    void updateTrim();

    struct {
        FlagSignal::Pipe isSelected = FlagSignal::pipe();
        FlagSignal::Pipe isDragging = FlagSignal::pipe();
    } m_pipe;
    std::weak_ptr<TrackPreviewView> m_previewView;
    std::weak_ptr<TrackTrimHandleView> m_leftTrimHandleView;
    std::weak_ptr<TrackTrimHandleView> m_rightTrimHandleView;
    struct {
        bindle::AutodisposablePtr track;
    } m_harkline;
    std::shared_ptr<Track> m_track;
    double m_secondLength = 100;
    bool m_isSelected = false;
    bool m_isDragging = false;
};

// The grip at one end of a track view: two short marks, and while it is the handle
// selected for trimming a ring that reaches past its inner side (clipped there), red
// once no media is left to extend into. Main thread only.
class TrackTrimHandleView : public View, public TimelineSubview {
public:
    explicit TrackTrimHandleView(TrimTimelineAction::Edge edge) : m_edge(edge) { }

    // Seconds of media trimmed away at this end.
    double trim() const { return m_trim; }
    void setTrim(double trim);
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool isSelected);
    TrimTimelineAction::Edge edge() const { return m_edge; }

    bool drawsContent() const override { return true; }
    // The selected handle's ring leaves the bounds, which cut it.
    bool drawsWithinBounds() const override { return !m_isSelected; }
    void draw(QPainter& painter, const petrin::Rect& dirtyRect) override;

private:
    double m_trim = 0;
    bool m_isSelected = false;
    const TrimTimelineAction::Edge m_edge;
    // The ring and marks, kept per size and selection: a zoom step builds no path.
    QPainterPath m_path;
    petrin::Size m_pathSize {-1, -1};
    bool m_pathSelected = false;
    // The fill, replaced only when its colour changes: a brush made from a colour allocates.
    QBrush m_brush;
};

}
