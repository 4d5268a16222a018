#include "Platform/UI/Popover.hpp"

#include "Platform/Display/Event.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/VisualEffectView.hpp"

#include "Platform/UI/Window.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace platform::ui {

namespace {

bool alongX(RectEdge edge)
{
    return edge == RectEdge::minY || edge == RectEdge::maxY;
}

RectEdge opposite(RectEdge edge)
{
    switch (edge) {
    case RectEdge::minX:
        return RectEdge::maxX;
    case RectEdge::maxX:
        return RectEdge::minX;
    case RectEdge::minY:
        return RectEdge::maxY;
    case RectEdge::maxY:
        return RectEdge::minY;
    }
    return edge;
}

QRect place(QRect anchor, QSize content, RectEdge edge)
{
    auto size = alongX(edge) ? QSize(content.width(), content.height() + Popover::arrowLength)
                             : QSize(content.width() + Popover::arrowLength, content.height());
    int centreX = anchor.x() + anchor.width() / 2;
    int centreY = anchor.y() + anchor.height() / 2;
    switch (edge) {
    case RectEdge::minY:
        return QRect(QPoint(centreX - size.width() / 2, anchor.y() + anchor.height()), size);
    case RectEdge::maxY:
        return QRect(QPoint(centreX - size.width() / 2, anchor.y() - size.height()), size);
    case RectEdge::minX:
        return QRect(QPoint(anchor.x() - size.width(), centreY - size.height() / 2), size);
    case RectEdge::maxX:
        return QRect(QPoint(anchor.x() + anchor.width(), centreY - size.height() / 2), size);
    }
    return {};
}

bool fits(QRect frame, RectEdge edge, QRect available)
{
    switch (edge) {
    case RectEdge::minY:
        return frame.y() + frame.height() <= available.y() + available.height();
    case RectEdge::maxY:
        return frame.y() >= available.y();
    case RectEdge::minX:
        return frame.x() >= available.x();
    case RectEdge::maxX:
        return frame.x() + frame.width() <= available.x() + available.width();
    }
    return true;
}

// The room from the anchor to the edge of `available` on `edge`'s side.
int room(QRect anchor, RectEdge edge, QRect available)
{
    switch (edge) {
    case RectEdge::minY:
        return available.y() + available.height() - (anchor.y() + anchor.height());
    case RectEdge::maxY:
        return anchor.y() - available.y();
    case RectEdge::minX:
        return anchor.x() - available.x();
    case RectEdge::maxX:
        return available.x() + available.width() - (anchor.x() + anchor.width());
    }
    return 0;
}

}

Popover::Layout Popover::layout(QRect anchor, QSize contentSize, RectEdge edge, QRect available)
{
    auto frame = place(anchor, contentSize, edge);
    bool scrolls = false;
    if (!fits(frame, edge, available)) {
        auto flipped = place(anchor, contentSize, opposite(edge));
        if (fits(flipped, opposite(edge), available)) {
            edge = opposite(edge);
            frame = flipped;
        } else {
            // Fits on neither side: the side with more room, the content cut to it.
            if (room(anchor, opposite(edge), available) > room(anchor, edge, available))
                edge = opposite(edge);
            int across = std::max(1, room(anchor, edge, available) - arrowLength);
            auto cut = contentSize;
            if (alongX(edge))
                cut.setHeight(std::min(cut.height(), across));
            else
                cut.setWidth(std::min(cut.width(), across));
            frame = place(anchor, cut, edge);
            scrolls = true;
        }
    }
    // Longer than the screen along its edge: cut to it as well.
    if (alongX(edge) && frame.width() > available.width()) {
        frame.setWidth(available.width());
        scrolls = true;
    } else if (!alongX(edge) && frame.height() > available.height()) {
        frame.setHeight(available.height());
        scrolls = true;
    }
    int arrowMargin = cornerRadius + arrowWidth / 2;
    if (alongX(edge)) {
        int x = std::clamp(frame.x(), available.x(), std::max(available.x(), available.x() + available.width() - frame.width()));
        frame.moveLeft(x);
        int offset = anchor.x() + anchor.width() / 2 - frame.x();
        return { frame, edge, std::clamp(offset, arrowMargin, std::max(arrowMargin, frame.width() - arrowMargin)), scrolls };
    }
    int y = std::clamp(frame.y(), available.y(), std::max(available.y(), available.y() + available.height() - frame.height()));
    frame.moveTop(y);
    int offset = anchor.y() + anchor.height() / 2 - frame.y();
    return { frame, edge, std::clamp(offset, arrowMargin, std::max(arrowMargin, frame.height() - arrowMargin)), scrolls };
}

std::shared_ptr<Popover> Popover::make()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return std::shared_ptr<Popover>(new Popover, [](Popover* popover) { popover->deleteLater(); });
}

Popover::Popover()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    , m_background(new VisualEffectView(this))
    , m_scroll(new QScrollArea)
{
    m_background->setMaterial(VisualEffectView::Material::popover);
    auto* layout = new QVBoxLayout(m_background);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content scrolls only when the screen has less room than it asks for; the
    // bubble's material shows through around it.
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
}

Popover::~Popover()
{
    stopFollowingAnchorWindow();
    if (m_content && m_content->isViewLoaded() && m_content->view()->parentWidget()) {
        m_scroll->takeWidget();
        m_content->view()->setParent(nullptr);
    }
}

void Popover::setContentViewController(std::shared_ptr<ViewController> controller)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (m_content && m_content->isViewLoaded() && m_scroll->widget() == m_content->view()) {
        m_scroll->takeWidget();
        m_content->view()->setParent(nullptr);
    }
    m_content = std::move(controller);
    if (m_content) {
        auto* view = m_content->view();
        // The scroll area would paint the content's background over the bubble's.
        bool const fills = view->autoFillBackground();
        m_scroll->setWidget(view);
        view->setAutoFillBackground(fills);
    }
}

QSize Popover::contentSize() const
{
    if (m_contentSize.isValid() && !m_contentSize.isEmpty())
        return m_contentSize;
    if (m_content)
        return m_content->view()->sizeHint().expandedTo(m_content->view()->minimumSize()).expandedTo(QSize(1, 1));
    return QSize(1, 1);
}

void Popover::post(const char* name, void (PopoverDelegate::*hook)(const foundation::Notification&))
{
    foundation::Notification notification { name, sharedHandle(this), {} };
    if (auto delegate = m_delegate.lock())
        (delegate.get()->*hook)(notification);
    foundation::NotificationCenter::defaultCenter().post(notification);
}

void Popover::show(QRect relativeTo, QWidget* view, RectEdge preferredEdge)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // An anchor window that is never mapped (a clear one shows garbage without a
    // compositor) has no place on the server to map from: its geometry tells it.
    auto* window = view->window();
    QPoint origin = window->isVisible() ? view->mapToGlobal(relativeTo.topLeft())
                                        : window->geometry().topLeft() + view->mapTo(window, relativeTo.topLeft());
    m_anchor = QRect(origin, relativeTo.size());
    m_preferredEdge = preferredEdge;
    m_anchorView = view;
    if (m_shown && m_anchorWindow != view->window())
        stopFollowingAnchorWindow();
    m_anchorWindow = view->window();
    stackAbove(m_anchorWindow);
    moveToAnchor();
    if (m_shown) {
        followAnchorWindow();
        return;
    }
    m_shown = true;
    followAnchorWindow();
    // What the window manager and its pagers call the bubble: its content's title, else the program.
    auto const named = m_content ? m_content->title() : QString();
    setWindowTitle(named.isEmpty() ? QGuiApplication::applicationDisplayName() : named);
    m_selfWhileShown = shared_from_this();
    takeMainMenuKeyEquivalents();
    post("NSPopoverWillShowNotification", &PopoverDelegate::popoverWillShow);
    qApp->installEventFilter(this);
    m_activation = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && m_behavior == PopoverBehavior::transient)
            performClose(nullptr);
    });
    AppearanceHooks::appear(m_content.get(), [this] {
        QWidget::show();
        raise();
        activateWindow();
    });
    post("NSPopoverDidShowNotification", &PopoverDelegate::popoverDidShow);
}

void Popover::takeMainMenuKeyEquivalents()
{
    for (const auto& action : std::exchange(m_keyEquivalentActions, {})) {
        if (action)
            QWidget::removeAction(action);
    }
    auto* main = Application::shared().mainMenu();
    if (!main)
        return;
    for (auto* action : main->actions()) {
        if (action->menu<QMenu*>()) {
            QWidget::addAction(action);
            m_keyEquivalentActions.emplace_back(action);
        }
    }
}

Popover::Layout Popover::placement() const
{
    // The screen that holds the anchor, where the anchor's window may span several.
    auto* screen = QGuiApplication::screenAt(m_anchor.center());
    if (!screen && m_anchorWindow)
        screen = m_anchorWindow->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    auto const available = screen ? screen->availableGeometry() : QRect(m_anchor.center(), QSize(1, 1));
    auto size = contentSize();
    auto placed = layout(m_anchor, size, m_preferredEdge, available);
    if (placed.scrolls) {
        // The scroll bar takes its room beside the content, not out of it.
        auto const extent = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
        if (alongX(placed.edge))
            size.rwidth() += extent;
        else
            size.rheight() += extent;
        placed = layout(m_anchor, size, m_preferredEdge, available);
    }
    return placed;
}

void Popover::moveToAnchor()
{
    m_layout = placement();
    bool const vertical = alongX(m_layout.edge);
    m_scroll->setVerticalScrollBarPolicy(m_layout.scrolls && vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(m_layout.scrolls && !vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setGeometry(m_layout.frame);
    applyShape();
}

bool Popover::event(QEvent* event)
{
    // The content's size hint changed (a row shown or hidden): the bubble grows or
    // shrinks with it rather than squeezing the content into the old frame.
    if (event->type() == QEvent::LayoutRequest && m_shown && placement() != m_layout)
        moveToAnchor();
    return QWidget::event(event);
}

void Popover::followAnchorWindow()
{
    if (!m_anchorWindow)
        return;
    if (!m_anchorDestroyed)
        m_anchorDestroyed = QObject::connect(m_anchorWindow, &QObject::destroyed, this, [this] { closeWithAnchorWindow(); });
    // Closed by code, the window says so before it goes: the popover closes first, while
    // what its presenter commits to still lives.
    auto* window = qobject_cast<Window*>(m_anchorWindow.data());
    if (window && !m_anchorWillClose) {
        QPointer<Popover> guarded = this;
        m_anchorWillClose = foundation::NotificationCenter::defaultCenter().addObserver("NSWindowWillCloseNotification",
            window->shared(), nullptr, [guarded](const foundation::Notification&) {
                if (guarded)
                    guarded->closeWithAnchorWindow();
            });
    }
}

void Popover::stopFollowingAnchorWindow()
{
    QObject::disconnect(m_anchorDestroyed);
    m_anchorDestroyed = {};
    if (m_anchorWillClose) {
        foundation::NotificationCenter::defaultCenter().removeObserver(m_anchorWillClose);
        m_anchorWillClose = {};
    }
}

void Popover::closeWithAnchorWindow()
{
    if (!m_shown)
        return;
    // A field being edited ends its edit, as it would on a click outside.
    if (auto* focused = QApplication::focusWidget(); focused && focused->window() == this)
        focused->clearFocus();
    close();
}

bool Popover::isOnPresentingControl(QWidget* widget) const
{
    auto* control = qobject_cast<QAbstractButton*>(m_anchorView.data());
    return control && widget && (widget == control || control->isAncestorOf(widget));
}

void Popover::stackAbove(QWidget* anchorWindow)
{
    // A window the window manager does not manage (the selector's) lies above every
    // managed one, so a managed popover would open underneath it: the popover then
    // bypasses the manager too and stays on top like its anchor. Either way it is
    // transient for the anchor's window, which keeps it above that window.
    constexpr auto followed = Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint;
    auto flags = (windowFlags() & ~followed) | (anchorWindow->windowFlags() & followed);
    if (flags != windowFlags()) {
        bool shown = isVisible();
        setWindowFlags(flags);
        if (shown)
            QWidget::show();
    }
    winId();
    anchorWindow->winId();
    windowHandle()->setTransientParent(anchorWindow->windowHandle());
}

void Popover::close()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!m_shown)
        return;
    m_shown = false;
    auto keepAlive = std::move(m_selfWhileShown);
    stopFollowingAnchorWindow();
    qApp->removeEventFilter(this);
    QObject::disconnect(m_activation);
    post("NSPopoverWillCloseNotification", &PopoverDelegate::popoverWillClose);
    AppearanceHooks::disappear(m_content.get(), [this] { QWidget::hide(); });
    post("NSPopoverDidCloseNotification", &PopoverDelegate::popoverDidClose);
    setContentViewController(nullptr);
    Q_EMIT closed();
}

void Popover::performClose(QObject*)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto delegate = m_delegate.lock(); delegate && !delegate->popoverShouldClose(*this))
        return;
    close();
}

void Popover::performCloseFor(const QEvent& event, QWidget* receiver)
{
    // The delegate may ask what closes the popover: the press or key is the
    // application's current event meanwhile.
    display::Event current;
    if (!display::eventFromQEvent(event, current, receiver)) {
        performClose(nullptr);
        return;
    }
    Application::CurrentEventScope scope(std::move(current));
    performClose(nullptr);
}

bool Popover::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_shown || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == m_anchorWindow && event->type() == QEvent::Hide && !m_anchorCheckQueued) {
        // Looked at once the hide is over: a window whose flags change hides and shows
        // again at once, and keeps its popover.
        m_anchorCheckQueued = true;
        QPointer<Popover> guarded = this;
        QMetaObject::invokeMethod(this, [guarded] {
            if (!guarded)
                return;
            guarded->m_anchorCheckQueued = false;
            auto* window = guarded->m_anchorWindow.data();
            if (!window || !window->isVisible() || window->isMinimized())
                guarded->closeWithAnchorWindow();
        }, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::LayoutRequest && widget != this && widget->window() == this && !m_placementQueued) {
        // A size hint inside the content changed; the scroll area between does not pass
        // it on, so the bubble looks again once the layouts have settled.
        m_placementQueued = true;
        QPointer<Popover> guarded = this;
        QMetaObject::invokeMethod(this, [guarded] {
            if (!guarded)
                return;
            guarded->m_placementQueued = false;
            if (guarded->m_shown && guarded->placement() != guarded->m_layout)
                guarded->moveToAnchor();
        }, Qt::QueuedConnection);
    }
    if (m_behavior == PopoverBehavior::applicationDefined)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && (widget->window() == this || widget->window() == m_anchorWindow)) {
        performCloseFor(*event, widget);
        return true;
    }
    // A press in a modal window (the import chooser, the output-folder dialog) answers
    // that window, which the popover's content opened over it: the popover stays.
    if (event->type() == QEvent::MouseButtonPress && widget->window() != this && !widget->window()->isModal()) {
        auto at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        bool outside = !frameGeometry().contains(at);
        bool inAnchorWindow = widget->window() == m_anchorWindow;
        if (outside && !isOnPresentingControl(widget) && (m_behavior == PopoverBehavior::transient || inAnchorWindow))
            performCloseFor(*event, widget);
    }
    return QWidget::eventFilter(watched, event);
}

QPainterPath Popover::bubble() const
{
    QRectF body = rect();
    QPolygonF arrow;
    double offset = m_layout.arrowOffset;
    double half = arrowWidth / 2.0;
    switch (m_layout.edge) {
    case RectEdge::minY:
        body.setTop(arrowLength);
        arrow << QPointF(offset - half, arrowLength) << QPointF(offset, 0) << QPointF(offset + half, arrowLength);
        break;
    case RectEdge::maxY:
        body.setBottom(height() - arrowLength);
        arrow << QPointF(offset - half, height() - arrowLength) << QPointF(offset, height()) << QPointF(offset + half, height() - arrowLength);
        break;
    case RectEdge::minX:
        body.setRight(width() - arrowLength);
        arrow << QPointF(width() - arrowLength, offset - half) << QPointF(width(), offset) << QPointF(width() - arrowLength, offset + half);
        break;
    case RectEdge::maxX:
        body.setLeft(arrowLength);
        arrow << QPointF(arrowLength, offset - half) << QPointF(0, offset) << QPointF(arrowLength, offset + half);
        break;
    }
    QPainterPath path;
    path.addRoundedRect(body, cornerRadius, cornerRadius);
    QPainterPath tip;
    tip.addPolygon(arrow);
    tip.closeSubpath();
    return path.united(tip);
}

void Popover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyShape();
}

void Popover::applyShape()
{
    auto body = rect();
    switch (m_layout.edge) {
    case RectEdge::minY:
        body.setTop(arrowLength);
        break;
    case RectEdge::maxY:
        body.setBottom(height() - arrowLength - 1);
        break;
    case RectEdge::minX:
        body.setRight(width() - arrowLength - 1);
        break;
    case RectEdge::maxX:
        body.setLeft(arrowLength);
        break;
    }
    // Rounded corners come from the window's shape: without a compositor there is no
    // transparency to show through.
    m_background->setGeometry(body.adjusted(2, 2, -2, -2));
    setMask(QRegion(bubble().toFillPolygon().toPolygon()));
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(bubble(), m_background->tint());
    painter.setPen(QPen(effectiveAppearance(this).isDark() ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 60), 1));
    painter.drawPath(bubble());
}

}
