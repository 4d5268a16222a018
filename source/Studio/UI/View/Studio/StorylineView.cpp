#include "Studio/UI/View/Studio/StorylineView.hpp"

#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/TimeRange.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Component/Color.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/FrameDrawing.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace studio {

const QColor& StorylineView::Color::border() { return studio::Color::grey(); }

const petrin::Rect* StorylineView::Measurement::frame(const TrackView& view) const
{
    for (const auto& [measured, rect] : frames)
        if (measured.get() == &view)
            return &rect;
    return nullptr;
}

bool StorylineView::isMain() const
{
    return m_storyline && m_storyline->isMain();
}

petrin::Size StorylineView::intrinsicContentSize() const
{
    // Reading the size measures first when the measurement is stale.
    const_cast<StorylineView*>(this)->computeLayoutIfNeeded();
    const double bar = isMain() ? 0 : Metric::barHeight + Metric::borderSpacing;
    return {m_measurement.size.width, m_measurement.size.height + bar};
}

petrin::EdgeInsets StorylineView::alignmentRectInsets() const
{
    if (!m_storyline || m_storyline->isMain())
        return {};
    const double side = Metric::borderWidth + Metric::borderSpacing;
    return {0, side, side, side};
}

void StorylineView::invalidateIntrinsicContentSize()
{
    ContainerView::invalidateIntrinsicContentSize();
    if (auto composition = std::dynamic_pointer_cast<CompositionView>(superview())) {
        composition->setNeedsComputeLayout(true);
        composition->setNeedsLayout(true);
    }
}

void StorylineView::computeLayout()
{
    const double secondLength = m_secondLength;
    auto& frames = m_measurement.frames;
    frames.clear();
    std::optional<petrin::Rect> box;
    for (const auto& view : m_trackViews) {
        const auto& track = view->track();
        if (!track)
            continue;
        const TimeRange range = round(track->time().range(), 3);
        const auto frame = petrin::Rect::make(std::round(secondLength * range.start), 0, view->intrinsicContentSize().width, TrackView::Metric::height);
        frames.emplace_back(view, frame);
        if (!box) {
            box = frame;
        } else {
            const double minX = std::min(box->minX(), frame.minX());
            const double minY = std::min(box->minY(), frame.minY());
            box = petrin::Rect::make(minX, minY, std::max(box->maxX(), frame.maxX()) - minX, std::max(box->maxY(), frame.maxY()) - minY);
        }
    }
    m_measurement.size = box ? box->size : petrin::Size {0, 0};
    if (!box)
        return;
    for (auto& entry : frames)
        entry.second = entry.second.flipVertically(*box).translatingX(-box->minX());
}

void StorylineView::layout()
{
    ContainerView::layout();
    petrin::Point offset {0, 0};
    if (!isMain()) {
        const auto insets = alignmentRectInsets();
        offset = {insets.left, insets.top + Metric::barHeight + Metric::borderSpacing};
    }
    for (const auto& [view, frame] : m_measurement.frames) {
        // The position action moves a dragged track itself.
        if (view->isDragging())
            continue;
        view->setFrame(frame.translating(offset));
    }
}

void StorylineView::orderSubviews()
{
    std::unordered_map<const ViewNode*, std::size_t> indices;
    for (std::size_t index = 0; index < m_trackViews.size(); ++index)
        indices.emplace(m_trackViews[index].get(), index);
    auto isDragging = [](const ViewNode& node) {
        const auto* track = dynamic_cast<const TrackView*>(&node);
        return track && track->isDragging();
    };
    stackSubviews(indices, isDragging);
}

void StorylineView::viewWillDraw()
{
    // A dragged track and its shadow reach out of the storyline.
    setMasksToBounds(false);
}

void StorylineView::draw(QPainter& painter, const petrin::Rect&)
{
    const auto b = bounds();
    const bool main = isMain();
    if (!main) {
        const double radius = std::min({Metric::borderRadius, b.size.width / 2, b.size.height / 2});
        const double side = Metric::borderWidth;
        drawFrame(painter, b,
            FrameShape {.outerRadius = radius, .filled = false, .inset = {Metric::barHeight, side, side, side},
                .innerRadius = std::max(radius - Metric::borderWidth / 1.5, 0.0)},
            Color::border());
    }
    const petrin::Point offset = main ? petrin::Point {0, 0}
                                      : petrin::Point {Metric::borderWidth + Metric::borderSpacing, Metric::borderSpacing + Metric::barHeight};
    for (const auto& view : m_trackViews) {
        if (!view->isDragging())
            continue;
        if (const auto* frame = m_measurement.frame(*view))
            TrackView::drawDropPosition(painter, frame->translating(offset));
    }
}

namespace {

bool contains(const petrin::Rect& rect, petrin::Point point)
{
    return point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY() && point.y < rect.maxY();
}

}

std::optional<CompositionPosition> StorylineView::dropPosition(const TrackView& dragged, std::optional<petrin::Point> dragPoint,
    std::optional<bool> ignoreBounds) const
{
    const auto superview = this->superview();
    const auto draggedSuperview = dragged.superview();
    if (!superview || !draggedSuperview)
        return std::nullopt;
    const petrin::Rect draggedFrame = convertFrom(dragged.frame(), draggedSuperview.get());
    if (!ignoreBounds.value_or(false)) {
        const petrin::Rect inSuperview = superview->convertFrom(draggedFrame, this);
        const auto frame = this->frame();
        if (!inSuperview.intersectsHorizontally(frame) || !inSuperview.intersectsVertically(frame))
            return std::nullopt;
        if (dragPoint && !contains(frame, superview->convertFrom(*dragPoint, &dragged)))
            return std::nullopt;
    }
    if (m_trackViews.empty())
        return std::nullopt;

    const double middle = draggedFrame.midX();
    std::optional<std::size_t> own, left, right;
    for (std::size_t index = 0; index < m_trackViews.size(); ++index) {
        const auto& view = m_trackViews[index];
        if (view.get() == &dragged) {
            own = index;
            continue;
        }
        const double m = view->frame().midX();
        if (middle > m)
            left = index;
        else if (m > middle && !right)
            right = index;
    }
    std::shared_ptr<Track> track;
    CompositionPosition::Kind kind = CompositionPosition::Kind::before;
    if (right) {
        track = own && *right == *own + 1 ? dragged.track() : m_trackViews[*right]->track();
    } else if (left) {
        kind = CompositionPosition::Kind::after;
        track = own && *own == *left + 1 ? dragged.track() : m_trackViews[*left]->track();
    } else if (own) {
        track = dragged.track();
    }
    if (!track)
        return std::nullopt;
    return kind == CompositionPosition::Kind::before ? CompositionPosition::before(track) : CompositionPosition::after(track);
}

}
