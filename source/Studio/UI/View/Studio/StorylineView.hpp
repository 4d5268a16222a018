#pragma once

#include "Petrin/AppKit/EdgeInsets.hpp"
#include "Studio/Studio/CompositionPosition.hpp"
#include "Studio/UI/View/Studio/ContainerView.hpp"

#include <QColor>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace studio {

class Storyline;
class TrackView;

// One storyline on the timeline: its track views end to end, the earliest at x 0. The
// main storyline has no decoration; any other is a grey frame with a bar along its
// top around its tracks. A dragged track view lies on top and keeps the frame its drag
// gives it, while its measured slot shows a drop position; the view also tells where a
// dragged track would be inserted. Main thread only.
class StorylineView : public ContainerView, public TimelineSubview {
public:
    struct Metric {
        static constexpr double barHeight = 7;
        static constexpr double borderWidth = 1;
        static constexpr double borderSpacing = 1;
        static constexpr double borderRadius = borderWidth / 1.5 + 3.5;
    };
    struct Color {
        static const QColor& border();
    };
    // The box around the measured track views, and each one's frame inside it; the
    // array's storage is reused by every measurement.
    struct Measurement {
        petrin::Size size;
        std::vector<std::pair<std::shared_ptr<TrackView>, petrin::Rect>> frames;

        const petrin::Rect* frame(const TrackView& view) const;
    };

    const std::shared_ptr<Storyline>& storyline() const { return m_storyline; }
    void setStoryline(std::shared_ptr<Storyline> storyline) { m_storyline = std::move(storyline); }
    // In the storyline's order; they are subviews of this view.
    const std::vector<std::shared_ptr<TrackView>>& trackViews() const { return m_trackViews; }
    void setTrackViews(std::vector<std::shared_ptr<TrackView>> trackViews) { m_trackViews = std::move(trackViews); }
    double secondLength() const { return m_secondLength; }
    void setSecondLength(double secondLength) { m_secondLength = secondLength; }
    const Measurement& measurement() const { return m_measurement; }
    // Present and the composition's main storyline.
    bool isMain() const;

    // The measured box, plus the bar and its spacing for a storyline that is not main.
    petrin::Size intrinsicContentSize() const override;
    petrin::EdgeInsets alignmentRectInsets() const override;
    // Also has an enclosing composition view measure again.
    void invalidateIntrinsicContentSize() override;
    void computeLayout() override;
    void layout() override;
    // Other nodes at the bottom, then the track views in order, a dragged one on top.
    void orderSubviews() override;
    void viewWillDraw() override;
    bool drawsContent() const override { return true; }
    bool drawsWithinBounds() const override { return true; }
    void draw(QPainter& painter, const petrin::Rect& dirtyRect) override;

    // Where `dragged` would be inserted among the track views: before or after one of
    // them, or nowhere. `dragPoint` is in the dragged view's coordinates; unless
    // `ignoreBounds`, a drag whose frame or point lies outside this view gives nothing.
    std::optional<CompositionPosition> dropPosition(const TrackView& dragged, std::optional<petrin::Point> dragPoint = std::nullopt,
        std::optional<bool> ignoreBounds = std::nullopt) const;

private:
    std::shared_ptr<Storyline> m_storyline;
    std::vector<std::shared_ptr<TrackView>> m_trackViews;
    double m_secondLength = 100;
    Measurement m_measurement;
};

}
