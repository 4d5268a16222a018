#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/Action/CropTimelineAction.hpp"
#include "Studio/UI/Action/CutTimelineAction.hpp"
#include "Studio/UI/Action/DuplicateTimelineAction.hpp"
#include "Studio/UI/Action/InteractionHistory.hpp"
#include "Studio/UI/Action/RemoveTimelineAction.hpp"
#include "Studio/UI/Action/SelectTimelineAction.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/Component/Color.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/Studio/TrackView.hpp"
#include "Studio/UI/View/Timeline/TimelineHeadView.hpp"
#include "Studio/UI/View/Timeline/TimelineRenderProgressIndicator.hpp"
#include "Studio/UI/View/Timeline/TimelineRulerView.hpp"
#include "Studio/UI/View/Workspace/EditorView.hpp"
#include "Studio/UI/View/Workspace/PlayerView.hpp"
#include "Studio/UI/View/Workspace/WorkspaceView.hpp"

#include "Bindle/Observe.hpp"
#include "Platform/Display/Event.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"
#include "Platform/Reactive/UIScheduler.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/ScrollView.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/ViewNode.hpp"
#include "Platform/UI/Window.hpp"

#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>

#include <algorithm>
#include <chrono>
#include <tuple>
#include <cmath>
#include <utility>

namespace studio {

using platform::ui::ViewNode;

namespace {

TimelineView::Selection tracksOf(const std::vector<std::shared_ptr<TrackView>>& views)
{
    TimelineView::Selection tracks;
    tracks.reserve(views.size());
    for (const auto& view : views)
        if (view->track())
            tracks.push_back(view->track());
    return tracks;
}

// At most this many render-progress updates a second.
constexpr std::chrono::milliseconds renderProgressInterval {50};

}

const QColor& TimelineView::Color::background()
{
    return studio::Color::darkGrey();
}

const QColor& TimelineView::Color::pad()
{
    static const QColor pad = studio::Color::shadow(background(), 0.2);
    return pad;
}

// The node that stands for the view in the tree it hosts: its layout is the view's,
// it paints the left pad, and the play head under a point is looked through.
class TimelineView::RootNode final : public platform::ui::ViewNode {
public:
    explicit RootNode(TimelineView* view) : m_view(view) { }

    void forget() { m_view = nullptr; }

    void setFrame(const petrin::Rect& frame) override
    {
        const bool resized = frame.size != this->frame().size;
        ViewNode::setFrame(frame);
        if (resized)
            setNeedsLayout(true);
    }

    void layout() override
    {
        if (m_view)
            m_view->layout();
    }

    std::shared_ptr<ViewNode> hitTest(petrin::Point point) override
    {
        const auto frame = this->frame();
        if (isHidden() || point.x < frame.minX() || point.x >= frame.maxX() || point.y < frame.minY() || point.y >= frame.maxY())
            return nullptr;
        const auto local = point - frame.origin;
        const auto head = m_view ? m_view->headView() : nullptr;
        for (auto subview = subviews().rbegin(); subview != subviews().rend(); ++subview) {
            if (*subview == head)
                continue;
            if (auto hit = (*subview)->hitTest(local))
                return hit;
        }
        return shared_from_this();
    }

    void viewWillDraw() override
    {
        if (m_view)
            m_view->viewWillDraw();
    }

    bool drawsContent() const override { return true; }
    // The pad lies inside the bounds: a root exposed in part needs no clip of its own.
    bool drawsWithinBounds() const override { return true; }

    void draw(QPainter& painter, const petrin::Rect&) override
    {
        if (m_view)
            m_view->drawPad(painter);
    }

private:
    TimelineView* m_view;
};

TimelineView::TimelineView(QWidget* parent, platform::reactive::DateSchedulerPtr renderThrottleScheduler)
    : Control(parent)
    , ViewNodeHost(this, ViewNode::make<RootNode>(this))
    , CursorRectOwner(this)
    , m_interaction(TimelineInteraction::make(nullptr, std::make_shared<InteractionHistory>()))
    , m_secondLength(CompositionView::Default::secondLength)
    , m_renderThrottleScheduler(renderThrottleScheduler ? std::move(renderThrottleScheduler) : platform::reactive::QueueScheduler::make())
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    setFocusPolicy(Qt::StrongFocus);
    // A scroll view fills its document's background: with the colour of its own.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Color::background());
    setPalette(palette);
    initSubviews();
    // The header's height is known from the start, so the first size asked for is final.
    layoutRulerView();
    m_interaction->setTimeline(this);
    addCommands();
    QPointer<TimelineView> weakSelf(this);
    m_harkline.cursor = bindle::autodispose(bindle::observe(m_interaction->cursorSignal(), bindle::ObservationMode::ui,
        [weakSelf](const std::optional<platform::ui::Cursor>& cursor) {
            if (weakSelf)
                weakSelf->setShownCursor(cursor);
        }));
    updateTrackingAreas();
    updateSize();
}

TimelineView::~TimelineView()
{
    QObject::disconnect(m_clipViewBounds);
    static_cast<RootNode*>(rootNode().get())->forget();
}

void TimelineView::initSubviews()
{
    auto compositionView = ViewNode::make<CompositionView>();
    auto rulerView = ViewNode::make<TimelineRulerView>();
    auto renderProgressIndicator = ViewNode::make<TimelineRenderProgressIndicator>();
    auto headView = ViewNode::make<TimelineHeadView>();
    for (const std::shared_ptr<ViewNode>& node : std::initializer_list<std::shared_ptr<ViewNode>> {compositionView, rulerView, renderProgressIndicator, headView})
        rootNode()->addSubview(node);
    m_compositionView = compositionView;
    m_rulerView = rulerView;
    m_renderProgressIndicator = renderProgressIndicator;
    m_headView = headView;

    // A selection made in the composition view is written back through `selection`.
    QPointer<TimelineView> weakSelf(this);
    m_harkline.selection = bindle::autodispose(bindle::observe(compositionView->reactive().selectedTrackViews->signal().map(tracksOf),
        bindle::ObservationMode::ui, [weakSelf](const Selection& tracks) {
            if (weakSelf)
                weakSelf->setSelection(tracks);
        }));
    updateSecondLength();
}

// ---- Zoom

void TimelineView::setSecondLength(double secondLength)
{
    if (!std::isfinite(secondLength) || secondLength <= 0)
        return;
    secondLength = std::clamp(secondLength, minSecondLength, maxSecondLength);
    if (secondLength == m_secondLength)
        return;
    m_secondLength = secondLength;
    // The layout repaints the whole view: asked for first, it covers the repaints the
    // ruler and the tracks ask for next, which then cost Qt nothing more.
    setNeedsLayout();
    updateSecondLength();
    updateSize();
    m_pipe.secondLength.input.send(secondLength);
}

void TimelineView::updateSecondLength()
{
    auto ruler = rulerView();
    ruler->setSecondLength(m_secondLength);
    ruler->setNeedsDisplay();
    auto strip = renderProgressIndicator();
    strip->setSecondLength(m_secondLength);
    strip->setNeedsDisplay();
    compositionView()->setSecondLength(m_secondLength);
}

std::optional<double> TimelineView::fittingSecondLength() const
{
    const auto composition = this->composition();
    const platform::ui::ScrollView* scrollView = nullptr;
    for (auto* widget = parentWidget(); widget && !scrollView; widget = widget->parentWidget())
        scrollView = qobject_cast<const platform::ui::ScrollView*>(widget);
    if (!scrollView || !composition)
        return std::nullopt;
    return (scrollView->width() - 2 * Metric::horizontalPad) / composition->time().duration;
}

// ---- Commands

namespace {

// The action becomes key through its own interaction; nothing once it has none.
void makeKey(const std::shared_ptr<TimelineAction>& action)
{
    if (const auto interaction = action->base())
        interaction->setKeyAction(action);
}

}

void TimelineView::addCommands()
{
    const std::pair<const char*, void (TimelineView::*)(QObject*)> commands[] = {
        {"selectSelectionTool:", &TimelineView::selectSelectionTool},
        {"selectBladeTool:", &TimelineView::selectBladeTool},
        {"selectCropTool:", &TimelineView::selectCropTool},
        {"delete:", &TimelineView::deleteSelection},
        {"duplicate:", &TimelineView::duplicate},
        {"zoomIn:", &TimelineView::zoomIn},
        {"zoomOut:", &TimelineView::zoomOut},
        {"zoomToFit:", &TimelineView::zoomToFit},
    };
    for (const auto& [selector, command] : commands)
        Responder::addAction(QString::fromLatin1(selector), [this, command = command](QObject* sender) { (this->*command)(sender); });
}

void TimelineView::selectSelectionTool(QObject*)
{
    makeKey(m_interaction->select());
}

void TimelineView::selectBladeTool(QObject*)
{
    makeKey(m_interaction->cut());
}

void TimelineView::selectCropTool(QObject*)
{
    makeKey(m_interaction->crop());
}

void TimelineView::deleteSelection(QObject*)
{
    m_interaction->remove()->perform({});
}

void TimelineView::duplicate(QObject*)
{
    m_interaction->duplicate()->perform({});
}

void TimelineView::zoomIn(QObject*)
{
    setSecondLength(std::min(m_secondLength * 2, maxSecondLength));
}

void TimelineView::zoomOut(QObject*)
{
    setSecondLength(std::max(m_secondLength * 0.5, minSecondLength));
}

void TimelineView::zoomToFit(QObject*)
{
    const auto fitting = fittingSecondLength();
    if (!fitting)
        return;
    const double capped = std::isnan(*fitting) ? maxSecondLength : std::min(*fitting, maxSecondLength);
    setSecondLength(std::max(capped, minSecondLength));
}

std::optional<bool> TimelineView::validate(QObject* item)
{
    QString action;
    auto* menuItem = qobject_cast<platform::ui::MenuItem*>(item);
    if (menuItem)
        action = menuItem->action();
    else if (const auto* control = dynamic_cast<const platform::ui::Control*>(item))
        action = control->action();
    if (action.isEmpty())
        return true;
    if (action == QLatin1String("delete:"))
        return m_interaction->remove()->isPerformable();
    if (action == QLatin1String("duplicate:"))
        return m_interaction->duplicate()->isPerformable();
    if (action == QLatin1String("zoomIn:"))
        return m_secondLength < maxSecondLength;
    if (action == QLatin1String("zoomOut:"))
        return m_secondLength > minSecondLength;
    if (action == QLatin1String("zoomToFit:"))
        return fittingSecondLength().has_value();
    const std::pair<const char*, std::shared_ptr<TimelineAction>> tools[] = {
        {"selectCropTool:", m_interaction->crop()},
        {"selectSelectionTool:", m_interaction->select()},
        {"selectBladeTool:", m_interaction->cut()},
    };
    for (const auto& [selector, tool] : tools) {
        if (action == QLatin1String(selector)) {
            if (menuItem)
                menuItem->setState(tool->isKey() ? platform::ui::ControlState::on : platform::ui::ControlState::off);
            return true;
        }
    }
    return true;
}

bool TimelineView::respondsTo(const QString& selector) const
{
    return selector != QLatin1String("performClick:") && Responder::respondsTo(selector);
}

std::unique_ptr<platform::ui::Menu> TimelineView::menuForTrack(QPoint point)
{
    std::shared_ptr<Track> clicked;
    for (auto node = hitTest(QPointF(point) + QPointF(pos())); node && !clicked; node = node->superview()) {
        if (const auto trackView = std::dynamic_pointer_cast<TrackView>(node))
            clicked = trackView->track();
    }
    if (!clicked)
        return nullptr;
    // The commands act on what was clicked, as a right click does in editors elsewhere.
    const auto selected = selection();
    if (std::find(selected.begin(), selected.end(), clicked) == selected.end())
        setSelection({ clicked });
    auto menu = std::make_unique<platform::ui::Menu>();
    const std::tuple<const char*, const char*, const char*, platform::ui::ModifierFlags> commands[] = {
        { "Duplicate", "duplicate:", "d", platform::ui::keyModifier::command },
        { "Delete", "delete:", "\b", 0 },
    };
    for (const auto& [title, selector, key, modifiers] : commands) {
        auto* item = new platform::ui::MenuItem(QString::fromLatin1(title), QString::fromLatin1(selector));
        // Shown as a reminder of the keys; the main menu's items answer them.
        item->setKeyEquivalent(QString::fromLatin1(key), modifiers);
        item->setShowsKeyEquivalentOnly(true);
        item->setTarget(this);
        menu->addItem(item);
    }
    return menu;
}

void TimelineView::contextMenuEvent(QContextMenuEvent* event)
{
    auto menu = menuForTrack(event->pos());
    if (!menu) {
        Control::contextMenuEvent(event);
        return;
    }
    menu->popUp(event->pos(), this);
}

// ---- Model

void TimelineView::setRenderer(std::shared_ptr<Renderer> renderer)
{
    using platform::reactive::NoError;
    using platform::reactive::Signal;
    using platform::reactive::Unit;
    m_renderer = std::move(renderer);
    compositionView()->setComposition(m_renderer ? m_renderer->composition() : nullptr);
    if (!m_renderer) {
        m_harkline.renderer.reset();
        return;
    }
    // Progress may change with every rendered frame: the strip follows at a bounded pace.
    auto progress = m_renderer->pendingFramesSignal().toVoid().throttle(renderProgressInterval, m_renderThrottleScheduler);
    const auto& composition = m_renderer->composition();
    auto configuration = composition ? composition->configurationDidChange() : Signal<Unit, NoError>::never();
    QPointer<TimelineView> weakSelf(this);
    m_harkline.renderer = bindle::autodispose(bindle::observe(Signal<Unit, NoError>::merge(progress, configuration), bindle::ObservationMode::ui,
        [weakSelf](const Unit&) {
            if (weakSelf)
                weakSelf->updateRender();
        }));
}

WorkspaceView* TimelineView::workspace() const
{
    return m_workspace;
}

void TimelineView::setWorkspace(WorkspaceView* workspace)
{
    m_workspace = workspace;
}

std::shared_ptr<Composition> TimelineView::composition() const
{
    return m_renderer ? m_renderer->composition() : nullptr;
}

void TimelineView::updateRender()
{
    if (!m_renderer)
        return;
    auto strip = renderProgressIndicator();
    strip->setPendingFrames(m_renderer->pendingFrames());
    strip->setNeedsDisplay();
    if (const auto& composition = m_renderer->composition())
        strip->setFrameRate(composition->frameRate());
    strip->setNeedsDisplay();
}

void TimelineView::setTime(double time)
{
    m_time = time;
    layoutHeadView();
}

TimelineView::Selection TimelineView::selection() const
{
    return tracksOf(compositionView()->selectedTrackViews());
}

void TimelineView::setSelection(const Selection& tracks)
{
    compositionView()->setSelectedTracks(tracks);
}

TimelineView::Reactive TimelineView::reactive()
{
    auto handle = platform::ui::sharedHandle(this);
    QPointer<TimelineView> weakSelf(this);
    bindle::PropertyAccessor<QObject, double> secondLength(
        [weakSelf](const QObject&) { return weakSelf ? weakSelf->secondLength() : CompositionView::Default::secondLength; },
        [weakSelf](QObject&, const double& value) {
            if (weakSelf)
                weakSelf->setSecondLength(value);
        },
        "secondLength");
    bindle::PropertyAccessor<QObject, Selection> selection([weakSelf](const QObject&) { return weakSelf ? weakSelf->selection() : Selection {}; },
        [weakSelf](QObject&, const Selection& tracks) {
            if (weakSelf)
                weakSelf->setSelection(tracks);
        },
        "selection");
    auto ui = platform::reactive::UIScheduler::make();
    return {
        SecondLengthProperty::make(handle, std::move(secondLength), m_pipe.secondLength.output, ui),
        SelectionProperty::make(handle, std::move(selection), compositionView()->reactive().selectedTrackViews->signal().map(tracksOf), ui),
    };
}

// ---- Layout

platform::ui::ClipView* TimelineView::enclosingClipView() const
{
    return qobject_cast<platform::ui::ClipView*>(parentWidget());
}

platform::ui::ScrollView* TimelineView::enclosingScrollView() const
{
    auto* clip = enclosingClipView();
    return clip ? clip->scrollView() : nullptr;
}

petrin::Rect TimelineView::visibleRect() const
{
    if (auto* clip = enclosingClipView())
        return clip->bounds();
    return rootNode()->bounds();
}

void TimelineView::layoutRulerView()
{
    const double width = rootNode()->bounds().width();
    const auto visible = visibleRect();
    auto ruler = rulerView();
    ruler->setFrame(petrin::Rect::make(Metric::horizontalPad, visible.minY() >= 0 ? visible.minY() : 0, width, Metric::rulerHeight));
    const auto rulerFrame = ruler->frame();
    auto head = headView();
    auto headFrame = head->frame();
    headFrame.size.height = visible.height() - Metric::headInset;
    headFrame.origin.y = rulerFrame.minY() + Metric::headInset;
    head->setFrame(headFrame);
    auto strip = renderProgressIndicator();
    auto stripFrame = strip->frame();
    stripFrame.origin.y = rulerFrame.minY();
    strip->setFrame(stripFrame);
}

void TimelineView::layoutHeadView()
{
    auto head = headView();
    auto frame = head->frame();
    frame.size.width = Metric::headWidth;
    frame.origin.x = Metric::horizontalPad + std::floor(m_time * rulerView()->secondLength() - 4.5) + 1;
    head->setFrame(frame);
}

double TimelineView::headerHeight() const
{
    const double header = rulerView()->frame().height() + Metric::headerSpacing;
    return header > Metric::verticalPad ? header : Metric::verticalPad;
}

petrin::Size TimelineView::measuredComposition() const
{
    auto view = compositionView();
    view->computeLayoutIfNeeded();
    const auto& measurement = view->measurement();
    return {measurement.offset + measurement.size.width, measurement.size.height};
}

void TimelineView::layout()
{
    // A size change asked for while laying out waits for the paint to end.
    m_layingOut = true;
    layoutRulerView();
    layoutHeadView();
    const auto ruler = rulerView()->frame();
    renderProgressIndicator()->setFrame(petrin::Rect::make(ruler.minX(), ruler.minY(), ruler.width(), Metric::renderProgressHeight));
    const double top = headerHeight();
    const double height = measuredComposition().height;
    const auto bounds = rootNode()->bounds();
    const double centring = std::round((bounds.height() - height - top - Metric::verticalPad) * 0.5);
    compositionView()->setFrame(petrin::Rect::make(Metric::horizontalPad, top + centring, bounds.width(), height));
    m_layingOut = false;
}

petrin::Size TimelineView::intrinsicContentSize() const
{
    const auto content = measuredComposition();
    return {2 * Metric::horizontalPad + content.width, content.height + headerHeight() + Metric::verticalPad};
}

void TimelineView::setNeedsLayout()
{
    rootNode()->setNeedsLayout(true);
}

void TimelineView::updateSize()
{
    const auto intrinsic = intrinsicContentSize();
    QSize size(static_cast<int>(std::ceil(intrinsic.width)), static_cast<int>(std::ceil(intrinsic.height)));
    auto* clip = enclosingClipView();
    auto* scrollView = enclosingScrollView();
    if (!scrollView) {
        if (clip)
            size = size.expandedTo(clip->size());
        if (size != this->size())
            resize(size);
        return;
    }
    // The widget keeps the clip view's size (the scroll view sees to it): a zoom resizes
    // the document alone, which costs Qt nothing.
    size = size.expandedTo(clip->size());
    if (size == m_documentSize)
        return;
    const QSize before = std::exchange(m_documentSize, size);
    setRootSize(petrin::Size(size.width(), size.height()));
    scrollView->documentSizeDidChange();
    documentDidResize(before);
}

QSize TimelineView::documentSize() const
{
    return m_documentSize.isValid() ? m_documentSize : size();
}

void TimelineView::hostInvalidateIntrinsicContentSize()
{
    // The document of a clip view sizes itself (updateSize): the layout request that
    // updateGeometry would post to the clip view on every zoom step has no reader there.
    if (!enclosingClipView())
        ViewNodeHost::hostInvalidateIntrinsicContentSize();
    if (!m_layingOut) {
        updateSize();
        return;
    }
    if (m_sizeUpdateQueued)
        return;
    m_sizeUpdateQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_sizeUpdateQueued = false;
        updateSize();
    }, Qt::QueuedConnection);
}

void TimelineView::drawnOffsetDidChange()
{
    auto* clip = enclosingClipView();
    setRootOffset(clip ? clip->drawnOffset() : petrin::Point());
}

void TimelineView::resizeEvent(QResizeEvent* event)
{
    Control::resizeEvent(event);
    if (m_documentSize.isValid())
        return;
    // A view resized while hidden is told its size once shown, without the one before.
    if (event->oldSize() != size())
        documentDidResize(event->oldSize());
}

void TimelineView::documentDidResize(QSize before)
{
    setNeedsLayout();
    // Growth keeps what was in view where it was: the new rows come in above it. Nothing
    // was in view before a first size, nor while hidden.
    auto* clip = enclosingClipView();
    const int growth = before.isValid() && isVisible() ? documentSize().height() - before.height() : 0;
    if (clip && growth > 0) {
        const auto origin = clip->bounds().origin;
        clip->setBoundsOrigin({origin.x, origin.y + growth});
    }
}

bool TimelineView::event(QEvent* event)
{
    const bool handled = Control::event(event);
    if (event->type() == QEvent::ParentChange)
        viewDidMoveToSuperview();
    return handled;
}

void TimelineView::viewDidMoveToSuperview()
{
    QObject::disconnect(m_clipViewBounds);
    // Drawn from the offset of the clip view it is in, if any.
    drawnOffsetDidChange();
    auto* clip = enclosingClipView();
    if (!enclosingScrollView() && m_documentSize.isValid()) {
        // Out of the scroll view the widget is the whole timeline again.
        m_documentSize = QSize();
        setRootSize(std::nullopt);
    }
    if (!clip) {
        updateSize();
        return;
    }
    clip->setPostsBoundsChangedNotifications(true);
    // The scroll view's background shows from its first paint, which comes before the view's.
    viewWillDraw();
    // Scrolling moves only the pinned header; a resized clip view may need a larger document.
    m_clipViewBounds = connect(clip, &platform::ui::ClipView::boundsDidChange, this, [this] {
        layoutRulerView();
        updateSize();
    });
    updateSize();
}

// ---- Hit testing, cursor, tracking

std::shared_ptr<platform::ui::ViewNode> TimelineView::hitTest(QPointF point) const
{
    const QPointF local = point - QPointF(pos());
    if (!QRectF(rect()).contains(local))
        return nullptr;
    // An edit lays the views out again only at the next paint: a click arriving before
    // it must meet the views where the edit put them, not where they were drawn last.
    rootNode()->layoutSubtreeIfNeeded();
    return rootNode()->hitTest(rootPoint(local));
}

void TimelineView::setShownCursor(std::optional<platform::ui::Cursor> cursor)
{
    if (cursor == m_cursor)
        return;
    m_cursor = std::move(cursor);
    if (auto* window = hostWindow())
        window->invalidateCursorRects(this);
}

void TimelineView::resetCursorRects()
{
    if (m_cursor)
        addCursorRect(rect(), *m_cursor);
}

void TimelineView::updateTrackingAreas()
{
    namespace options = platform::ui::trackingOptions;
    auto area = platform::ui::TrackingArea::make(rect(), options::mouseEnteredAndExited | options::mouseMoved | options::activeInKeyWindow, this);
    auto previous = std::exchange(m_trackingArea, area);
    if (previous)
        platform::ui::removeTrackingArea(this, previous);
    platform::ui::addTrackingArea(this, area);
}

// ---- Drawing

void TimelineView::viewWillDraw()
{
    auto* clip = enclosingClipView();
    if (auto* scrollView = clip ? clip->scrollView() : nullptr) {
        scrollView->setBackgroundColor(Color::background());
        scrollView->setDrawsBackground(true);
    }
}

void TimelineView::drawPad(QPainter& painter) const
{
    painter.fillRect(QRectF(0, 0, Metric::horizontalPad, rootNode()->bounds().height()), Color::pad());
}

// ---- Events

bool TimelineView::offer(const QEvent& qtEvent)
{
    platform::display::Event event;
    if (!platform::display::eventFromQEvent(qtEvent, event, this))
        return false;
    // Every action listening is offered the event, also after one took it.
    bool handled = false;
    const auto actions = m_interaction->actions();
    for (const auto& action : actions)
        if ((action->gestures() & event.mask()) && action->isPerformable())
            handled = action->receive(event) || handled;
    return handled;
}

void TimelineView::keyPressEvent(QKeyEvent* event)
{
    if (!offer(*event))
        Control::keyPressEvent(event);
}

void TimelineView::mousePressEvent(QMouseEvent* event)
{
    if (!offer(*event))
        Control::mousePressEvent(event);
}

void TimelineView::mouseMoveEvent(QMouseEvent* event)
{
    if (!offer(*event))
        Control::mouseMoveEvent(event);
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!offer(*event))
        Control::mouseReleaseEvent(event);
}

}
