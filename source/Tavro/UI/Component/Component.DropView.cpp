#include "Tavro/UI/Component/Component.DropView.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/UI/ViewWindow.hpp"
#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/Extension/Extension.AppKit.hpp"
#include "Tavro/UI/Component/Component.ImportFilter.hpp"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace tavro {

namespace {

using platform::ui::Cursor;

constexpr QSizeF intrinsicSize(150, 50);
constexpr double pelkoSide = 72;

// Where dragged files are looked at and dropped folders expanded: FFmpeg's probes
// take long enough to stall the interface on the main thread.
const std::shared_ptr<platform::foundation::SerialQueue>& probingQueue()
{
    static const auto* queue = new std::shared_ptr<platform::foundation::SerialQueue>(platform::foundation::SerialQueue::make("DropView.Probe"));
    return *queue;
}

const platform::ui::Image& logo()
{
    static const auto image = construct(Image::UI::Logo::tavro);
    return image;
}

}

DropView::DropView(QWidget* parent)
    : ControlWidget(parent)
{
    platform::ui::registerForDraggedTypes(this, { "public.file-url" }, this);
}

std::optional<Cursor> DropView::cursor(int interaction)
{
    switch (interaction) {
    case mouse:
        return Cursor::pointingHand();
    case mouse | dragValid:
        return Cursor::dragCopy();
    case mouse | dragInvalid:
        return Cursor::operationNotAllowed();
    default:
        return std::nullopt;
    }
}

void DropView::setSizeFactor(double factor)
{
    m_sizeFactor = factor;
    update();
}

void DropView::setPelkoFactor(double factor)
{
    m_pelkoFactor = factor;
    update();
}

DropView::Geometry DropView::geometry(const QRectF& bounds, double s, double p)
{
    double const dx = intrinsicSize.width() / 20 * (1 - s);
    double const dy = intrinsicSize.height() / 20 * (1 - s);
    QRectF oval = bounds.adjusted(dx, dy, -dx, -dy);
    double const margin = -(0.3 * pelkoSide + 0.15 * pelkoSide * p);
    QRectF logo(oval.x() + (oval.width() - pelkoSide) / 2, oval.bottom() + margin, pelkoSide, pelkoSide);
    return Geometry { oval, logo };
}

void DropView::setInteraction(int interaction)
{
    if (interaction == m_interaction)
        return;
    m_interaction = interaction;
    double const target = (interaction & mouse) ? 1 : 0;
    AnimationContext::group(0.15, "easeOut", std::nullopt,
        [&](AnimationContext& context) { context.animate(this, "sizeFactor", target); }, nullptr);
    AnimationContext::group(0.3, "easeOut", std::nullopt,
        [&](AnimationContext& context) { context.animate(this, "pelkoFactor", target); }, nullptr);
}

void DropView::updateInteraction()
{
    auto host = platform::ui::ViewWindow::of(this);
    if (!host)
        return;
    QPointF point = mapFrom(host.widget(), host.mouseLocationOutsideOfEventStream());
    QPainterPath oval;
    oval.addEllipse(QRectF(rect()));
    setInteraction(oval.contains(point) ? (m_interaction | mouse) : (m_interaction & ~mouse));
    CursorOverride::setDefaultCursor(cursor(m_interaction));
}

void DropView::deliver(std::vector<std::filesystem::path> urls)
{
    if (urls.empty())
        return;
    m_urls = std::move(urls);
    sendAction(action(), target());
}

void DropView::updateTrackingAreas()
{
    if (m_trackingArea && m_trackingArea->rect() == rect())
        return;
    namespace option = platform::ui::trackingOptions;
    if (m_trackingArea)
        platform::ui::removeTrackingArea(this, m_trackingArea);
    m_trackingArea = platform::ui::TrackingArea::make(rect(),
        option::mouseEnteredAndExited | option::mouseMoved | option::activeAlways | option::enabledDuringMouseDrag, this);
    platform::ui::addTrackingArea(this, m_trackingArea);
}

void DropView::resizeEvent(QResizeEvent* event)
{
    ControlWidget::resizeEvent(event);
    updateTrackingAreas();
}

platform::ui::DragOperation DropView::draggingEntered(const platform::ui::DraggingInfo& info)
{
    if (!m_dragSession)
        m_dragSession = std::make_shared<importing::DragSession>();
    auto urls = importing::urls(info);
    auto const guess = importing::guessDroppable(urls);
    // At once, from what the names tell; FFmpeg's answer corrects it when it comes.
    setInteraction((m_interaction & ~(dragValid | dragInvalid)) | (guess == importing::Guess::no ? dragInvalid : dragValid));
    if (guess == importing::Guess::unknown)
        probe(std::move(urls));
    return draggingUpdated(info);
}

void DropView::probe(std::vector<std::filesystem::path> urls)
{
    auto const generation = ++m_probe;
    m_probing = true;
    QPointer<DropView> self(this);
    probingQueue()->async([self, urls = std::move(urls), generation, session = m_dragSession]() mutable {
        bool const answer = std::any_of(urls.begin(), urls.end(), [](const auto& url) { return importing::isDroppable(url); });
        // Let go of the session before the main thread hears the answer: a drag that
        // starts next must find the answers forgotten, not wait for this task's end.
        session.reset();
        platform::foundation::MainQueue::async([self, generation, answer] {
            if (!self || generation != self->m_probe)
                return;
            self->m_probing = false;
            if (!self->m_dragSession)
                return;
            self->setInteraction((self->m_interaction & ~(dragValid | dragInvalid)) | (answer ? dragValid : dragInvalid));
            self->updateInteraction();
        });
    });
}

platform::ui::DragOperation DropView::draggingUpdated(const platform::ui::DraggingInfo&)
{
    updateInteraction();
    return (m_interaction & dragValid) ? platform::ui::dragOperation::privateOperation : platform::ui::dragOperation::none;
}

void DropView::draggingExited()
{
    m_dragSession.reset();
    ++m_probe;
    m_probing = false;
    setInteraction(m_interaction & ~(dragValid | dragInvalid));
    updateInteraction();
}

void DropView::draggingEnded(const platform::ui::DraggingInfo&)
{
    draggingExited();
}

bool DropView::performDragOperation(const platform::ui::DraggingInfo& info)
{
    auto urls = importing::urls(info);
    auto session = std::move(m_dragSession);
    ++m_probe;
    m_probing = false;
    // Taking nothing is not a successful drop: the source must not think its files were
    // taken. What the drag found out decides, as the expansion runs later.
    bool const took = !urls.empty() && (m_interaction & dragValid);
    if (!took)
        return false;
    m_delivering = true;
    QPointer<DropView> self(this);
    // The drop reuses what the drag's entry found out about the files: its session
    // stays open until the expansion is done.
    probingQueue()->async([self, urls = std::move(urls), session = std::move(session)]() mutable {
        auto found = importing::importable(urls);
        session.reset();
        platform::foundation::MainQueue::async([self, found = std::move(found)]() mutable {
            if (!self)
                return;
            self->m_delivering = false;
            self->deliver(std::move(found));
        });
    });
    return true;
}

void DropView::choose()
{
    if (!Preferences::general().canOutput(true))
        return;
    deliver(importing::chooseImportMedia());
}

void DropView::mousePressEvent(QMouseEvent*)
{
    updateInteraction();
    if (m_interaction == 0)
        return;
    choose();
}

void DropView::mouseMoveEvent(QMouseEvent* event)
{
    updateInteraction();
    ControlWidget::mouseMoveEvent(event);
}

void DropView::paintEvent(QPaintEvent*)
{
    auto [oval, logoRect] = geometry(QRectF(rect()), m_sizeFactor, m_pelkoFactor);
    if (oval.width() < 1 || oval.height() < 1)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(oval);
    painter.setClipPath(clip);
    painter.fillPath(clip, QColor(0x55, 0x55, 0x55));
    QPainterPath crescent;
    crescent.setFillRule(Qt::OddEvenFill);
    crescent.addEllipse(oval);
    crescent.addEllipse(oval.translated(0, 2));
    painter.fillPath(crescent, QColor(0xAA, 0xAA, 0xAA));
    logo().draw(painter, logoRect, palette());
    QLinearGradient shadow(oval.topLeft(), oval.bottomLeft());
    shadow.setColorAt(0, QColor(0, 0, 0, 0));
    shadow.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.2f));
    painter.fillRect(oval, shadow);
}

}
