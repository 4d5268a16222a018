#include "Studio/UI/View/Studio/TrackView.hpp"

#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/TimeRange.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Component/Color.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/FrameDrawing.hpp"
#include "Studio/UI/View/Studio/StorylineView.hpp"
#include "Studio/UI/View/Studio/TrackPreviewView.hpp"

#include "Bindle/Observe.hpp"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace studio {

namespace {

// Whether `rect` covers whole device pixels, which an antialiased fill covers fully
// and a plain one exactly alike.
bool onDevicePixels(const QTransform& toDevice, const QRectF& rect)
{
    if (toDevice.type() > QTransform::TxScale)
        return false;
    const QRectF device = toDevice.mapRect(rect);
    auto whole = [](double value) { return value == std::round(value); };
    return whole(device.left()) && whole(device.top()) && whole(device.right()) && whole(device.bottom());
}

}

const QColor& TrackView::Color::border() { return studio::Color::lightGrey(); }
const QColor& TrackView::Color::borderSelected() { return studio::Color::brightYellow(); }
const QColor& TrackView::Color::dropPositionBorder() { return studio::Color::blue(); }
const QColor& TrackView::Color::dropPositionBackground()
{
    static const QColor color = studio::Color::withAlpha(studio::Color::blue(), 0.25);
    return color;
}
const QColor& TrackView::Color::trimHandleMid() { return borderSelected(); }
const QColor& TrackView::Color::trimHandleEnd() { return studio::Color::brightRed(); }
const QColor& TrackView::Color::shadow()
{
    static const QColor color = QColor::fromRgbF(0, 0, 0, 1);
    return color;
}

void TrackView::initialize()
{
    auto preview = ViewNode::make<TrackPreviewView>();
    auto left = ViewNode::make<TrackTrimHandleView>(TrimTimelineAction::Edge::left);
    auto right = ViewNode::make<TrackTrimHandleView>(TrimTimelineAction::Edge::right);
    addSubview(preview);
    addSubview(left);
    addSubview(right);
    m_previewView = preview;
    m_leftTrimHandleView = left;
    m_rightTrimHandleView = right;
}

void TrackView::setTrack(std::shared_ptr<Track> track)
{
    m_track = std::move(track);
    if (auto preview = previewView())
        preview->setTrack(m_track);
    if (m_track) {
        std::weak_ptr<TrackView> weakSelf = std::static_pointer_cast<TrackView>(shared_from_this());
        m_harkline.track = bindle::autodispose(bindle::observe(m_track->reactive().time->signal().toVoid(), bindle::ObservationMode::ui,
            [weakSelf](const platform::reactive::Unit&) {
                if (auto view = weakSelf.lock()) {
                    // The strip's cells follow the trim and time scale too.
                    view->setNeedsDisplay();
                    view->updateTrim();
                    view->invalidateIntrinsicContentSize();
                }
            }));
    } else {
        m_harkline.track.reset();
    }
    updateTrim();
}

void TrackView::setSecondLength(double secondLength)
{
    m_secondLength = secondLength;
    if (auto preview = previewView())
        preview->setSecondLength(secondLength);
    invalidateIntrinsicContentSize();
    setNeedsLayout(true);
}

void TrackView::setSelected(bool isSelected)
{
    if (isSelected == m_isSelected)
        return;
    m_isSelected = isSelected;
    setNeedsDisplay();
    // An unselected handle takes its colour from the track's selection.
    if (auto left = leftTrimHandleView())
        left->setNeedsDisplay();
    if (auto right = rightTrimHandleView())
        right->setNeedsDisplay();
    m_pipe.isSelected.input.send(isSelected);
}

void TrackView::setDragging(bool isDragging)
{
    if (isDragging == m_isDragging)
        return;
    m_isDragging = isDragging;
    setNeedsDisplay();
    if (isDragging)
        setShadow(platform::ui::Shadow {Color::shadow(), 12.5, {0, 7.5}});
    else
        setShadow(std::nullopt);
    m_pipe.isDragging.input.send(isDragging);
}

TrackView::Reactive TrackView::reactive()
{
    auto self = std::static_pointer_cast<TrackView>(shared_from_this());
    return {
        bindle::property(self, bindle::PropertyAccessor<TrackView, bool>::of(&TrackView::isSelected, "isSelected"), m_pipe.isSelected.output),
        bindle::property(self, bindle::PropertyAccessor<TrackView, bool>::of(&TrackView::isDragging, "isDragging"), m_pipe.isDragging.output),
    };
}

std::shared_ptr<CompositionView> TrackView::compositionView() const
{
    auto superview = this->superview();
    if (auto composition = std::dynamic_pointer_cast<CompositionView>(superview))
        return composition;
    if (std::dynamic_pointer_cast<StorylineView>(superview))
        return std::dynamic_pointer_cast<CompositionView>(superview->superview());
    return nullptr;
}

petrin::Size TrackView::intrinsicContentSize() const
{
    if (!m_track)
        return {noIntrinsicMetric, Metric::height};
    const TimeRange range = round(m_track->time().range(), 3);
    return {std::round((range.end - range.start) * m_secondLength), Metric::height};
}

void TrackView::invalidateIntrinsicContentSize()
{
    View::invalidateIntrinsicContentSize();
    if (auto container = std::dynamic_pointer_cast<ContainerView>(superview())) {
        container->setNeedsComputeLayout(true);
        container->setNeedsLayout(true);
    }
}

void TrackView::updateTrim()
{
    const Trim trim = m_track ? m_track->container()->trim() : Trim {};
    if (auto left = leftTrimHandleView())
        left->setTrim(trim.start);
    if (auto right = rightTrimHandleView())
        right->setTrim(trim.end);
}

void TrackView::setFrame(const petrin::Rect& frame)
{
    const bool resized = frame.size != this->frame().size;
    View::setFrame(frame);
    if (resized)
        setNeedsLayout(true);
}

void TrackView::layout()
{
    View::layout();
    const auto b = bounds();
    const double w = b.size.width;
    const double h = b.size.height;
    if (auto preview = previewView()) {
        const bool hidden = w <= 4 || h <= 4;
        preview->setHidden(hidden);
        if (!hidden)
            preview->setFrame(b.insetBy(2));
    }
    const double handleWidth = std::min(std::round(w * 0.5), 8.0);
    if (auto left = leftTrimHandleView())
        left->setFrame(petrin::Rect::make(b.minX(), b.minY(), handleWidth, h));
    if (auto right = rightTrimHandleView())
        right->setFrame(petrin::Rect::make(b.maxX() - handleWidth, b.minY(), handleWidth, h));
}

bool TrackView::keepsImage() const
{
    // Full-width handles: their marks lie inside the strip, clear of the corners.
    constexpr double narrowest = 20;
    const auto left = leftTrimHandleView();
    const auto right = rightTrimHandleView();
    const auto preview = previewView();
    return bounds().size.width >= narrowest && bounds().size.height >= 20 && preview && !preview->isHidden() && left && !left->isSelected()
        && right && !right->isSelected();
}

void TrackView::draw(QPainter& painter, const petrin::Rect&)
{
    const auto b = bounds();
    const double radius = std::min({3.5, b.size.width / 2, b.size.height / 2});
    // The thumbnails' strip is opaque but for its rounded corners and its edges' pixels.
    std::optional<petrin::Rect> covered;
    if (auto preview = previewView(); preview && !preview->isHidden()) {
        const auto strip = preview->frame();
        const double cornerHeight = std::ceil(std::min({TrackPreviewView::Metric::borderRadius, strip.size.width / 2, strip.size.height / 2}));
        const auto inside = petrin::Rect::make(strip.minX(), strip.minY() + cornerHeight, strip.size.width, strip.size.height - 2 * cornerHeight);
        const QRectF rect(inside.minX(), inside.minY(), inside.size.width, inside.size.height);
        if (inside.size.width > 0 && inside.size.height > 0 && onDevicePixels(painter.deviceTransform(), rect))
            covered = inside;
    }
    drawFrame(painter, b, FrameShape {.outerRadius = radius, .filled = true, .inset = {}, .innerRadius = 0},
        m_isSelected ? Color::borderSelected() : Color::border(), covered);
}

void TrackView::drawDropPosition(QPainter& painter, const petrin::Rect& frame)
{
    const double radius = std::min({3.5, frame.size.width / 2, frame.size.height / 2});
    drawFrame(painter, frame, FrameShape {.outerRadius = radius, .filled = true, .inset = {}, .innerRadius = 0}, Color::dropPositionBackground());
    const double b = Metric::borderWidth;
    const double innerRadius = std::min({TrackPreviewView::Metric::borderRadius, frame.size.width / 2, frame.size.height / 2});
    drawFrame(painter, frame, FrameShape {.outerRadius = radius, .filled = false, .inset = {b, b, b, b}, .innerRadius = innerRadius},
        Color::dropPositionBorder());
}

void TrackTrimHandleView::setTrim(double trim)
{
    if (trim == m_trim)
        return;
    m_trim = trim;
    setNeedsDisplay();
}

void TrackTrimHandleView::setSelected(bool isSelected)
{
    if (isSelected == m_isSelected)
        return;
    m_isSelected = isSelected;
    setNeedsDisplay();
}

namespace {

void appendRoundedRect(QPainterPath& path, const petrin::Rect& rect, double radius)
{
    path.addRoundedRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), radius, radius);
}

// The two grip marks, centred vertically, 3 and 5 points in from the handle's outer side.
std::array<QRectF, 2> trimHandleMarks(const petrin::Rect& bounds, TrimTimelineAction::Edge edge)
{
    const double borderWidth = TrackView::Metric::borderWidth;
    const double height = std::min(bounds.size.height - 2 * borderWidth, 10 + std::fmod(bounds.size.height, 2));
    const bool left = edge == TrimTimelineAction::Edge::left;
    const double x0 = left ? 0 : bounds.maxX() - 1;
    const double y = bounds.minY() + (bounds.size.height - height) / 2;
    const double s = left ? -1 : 1;
    return {QRectF(x0 - (1 + borderWidth) * s, y, 1, height), QRectF(x0 - (borderWidth + 3) * s, y, 1, height)};
}

}

void TrackTrimHandleView::draw(QPainter& painter, const petrin::Rect&)
{
    const auto b = bounds();
    if (m_pathSize != b.size || m_pathSelected != m_isSelected) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        if (m_isSelected) {
            // The ring reaches 10 points past the handle's inner side, where the bounds cut it.
            const double shift = m_edge == TrimTimelineAction::Edge::left ? 5 : -5;
            const auto outer = petrin::Rect::make(b.minX() - 5 + shift, b.minY(), b.size.width + 10, b.size.height);
            const double m = std::min(outer.size.width, outer.size.height);
            appendRoundedRect(path, outer, std::min(3.5, m));
            appendRoundedRect(path, outer.insetBy(TrackView::Metric::borderWidth), std::min(TrackPreviewView::Metric::borderRadius, m));
        }
        for (const auto& mark : trimHandleMarks(b, m_edge))
            path.addRect(mark);
        m_path = path;
        m_pathSize = b.size;
        m_pathSelected = m_isSelected;
    }
    QColor color;
    if (m_isSelected) {
        color = m_trim > 0 ? TrackView::Color::trimHandleMid() : TrackView::Color::trimHandleEnd();
    } else {
        auto track = std::dynamic_pointer_cast<TrackView>(superview());
        color = track && track->isSelected() ? TrackView::Color::borderSelected() : studio::Color::withAlpha(TrackView::Color::border(), 0.5);
    }
    if (m_brush.style() != Qt::SolidPattern || m_brush.color() != color)
        m_brush = QBrush(color);
    // A hint set and put back: a saved painter state costs an allocation, per handle and frame.
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    const auto marks = trimHandleMarks(b, m_edge);
    const QTransform toDevice = painter.deviceTransform();
    if (!m_isSelected && onDevicePixels(toDevice, marks[0]) && onDevicePixels(toDevice, marks[1])) {
        // Marks on whole pixels are two plain rectangles: rasterising their path costs
        // more than the rest of the handle, and every track has two handles.
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (const auto& mark : marks)
            painter.fillRect(mark, m_brush);
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(m_path, m_brush);
    }
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

}
