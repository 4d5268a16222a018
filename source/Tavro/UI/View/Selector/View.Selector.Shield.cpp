#include "Tavro/UI/View/Selector/View.Selector.Shield.hpp"

#include "Bindle/Notifications.hpp"
#include "Bindle/Observe.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Display/Compositing.hpp"
#include "Platform/Display/Coordinates.hpp"
#include "Platform/Display/ScreenCapture.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Foundation/Timer.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Sturdel/Fatal.hpp"
#include "Tavro/Tavro/Tavro.Cast.hpp"
#include "Vistrel/Extension/Extension.Geometry.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QImage>
#include <QScreen>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <chrono>
#include <cmath>

namespace tavro {

namespace {

// One step of the crawl; eight make a pattern.
constexpr std::chrono::milliseconds dashInterval(50);

const QColor shadowColor = QColor::fromRgbF(0, 0, 0, 0.25);

QColor dashOn(bool adjustable) { return QColor::fromRgbF(1, 1, 1, adjustable ? 0.95 : 0.5); }
QColor dashOff(bool adjustable) { return QColor::fromRgbF(0, 0, 0, adjustable ? 0.95 : 0.5); }

// A drawn mark only: 9×9 whatever frame it is given.
class ScreenSelectionHandle final : public View {
public:
    explicit ScreenSelectionHandle(QWidget* parent) : View(parent)
    {
        setFixedSize(ScreenSelectorShieldView::handleLength, ScreenSelectorShieldView::handleLength);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    static const QImage& image()
    {
        static const QImage made = [] {
            const int length = ScreenSelectorShieldView::handleLength;
            QImage image(length, length, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::white, 1));
            painter.setBrush(QColor::fromRgbF(0.125, 0.125, 0.125, 1));
            painter.drawEllipse(QRectF(1.5, 1.5, 6, 6));
            return image;
        }();
        return made;
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(QPointF(0, 0), image()); }
};

}

ScreenSelectorShieldView::ScreenSelectorShieldView(QWidget* parent)
    : View(parent)
{
    setWantsLayer(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Left-top, left, left-bottom, right-top, right, right-bottom, top, bottom.
    for (auto& handle : m_handles) {
        handle = new ScreenSelectionHandle(this);
        handle->hide();
    }
}

ScreenSelectorShieldView::~ScreenSelectorShieldView()
{
    if (m_dashTimer)
        m_dashTimer->dispose();
}

std::array<QWidget*, 8> ScreenSelectorShieldView::handles() const
{
    std::array<QWidget*, 8> list {};
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i] = m_handles[i].data();
    return list;
}

void ScreenSelectorShieldView::setSelection(std::optional<vistrel::ScreenSelection> selection)
{
    if (m_selection == selection)
        return;
    m_selection = std::move(selection);
    updateSelectionFrame();
}

void ScreenSelectorShieldView::setAdjustable(bool adjustable)
{
    if (m_isAdjustable == adjustable)
        return;
    m_isAdjustable = adjustable;
    update();
    updateDashTimer();
}

void ScreenSelectorShieldView::setSnapshot(QImage snapshot, std::optional<QPoint> origin)
{
    m_snapshot = std::move(snapshot);
    m_snapshotOrigin = origin;
    update();
}

void ScreenSelectorShieldView::updateSelectionFrame()
{
    ++m_computations;
    std::optional<QRectF> frame;
    if (m_selection) {
        if (auto global = m_selection->frame().global()) {
            // Root coordinates (y down from the top of the desktop), then this view's.
            const auto root = platform::display::Coordinates::globalToRoot(vistrel::toGraphics(*global));
            const QPointF topLeft = mapFromGlobal(QPointF(root.origin.x, root.origin.y));
            const QRectF mapped(topLeft, QSizeF(root.size.width, root.size.height));
            if (mapped.intersects(QRectF(rect())))
                frame = mapped;
        }
    }
    if (frame == m_selectionFrame)
        return;
    m_selectionFrame = frame;
    update();
    updateDashTimer();
}

void ScreenSelectorShieldView::updateDashTimer()
{
    const bool animates = m_isAdjustable && m_selectionFrame;
    if (animates == (m_dashTimer != nullptr))
        return;
    if (!animates) {
        std::exchange(m_dashTimer, nullptr)->dispose();
        return;
    }
    QPointer<ScreenSelectorShieldView> weak(this);
    auto tick = [weak] {
        if (weak)
            weak->updateDash();
    };
    if (m_scheduler) {
        // A repeating tick on the given scheduler: each one schedules the next.
        auto chain = platform::reactive::SerialDisposable::make();
        auto step = std::make_shared<std::function<void()>>();
        std::weak_ptr<platform::reactive::SerialDisposable> link = chain;
        std::weak_ptr<std::function<void()>> again = step;
        // Weak all round: the scheduler keeps the pending step, which must not keep it.
        std::weak_ptr<platform::reactive::DateScheduler> weakScheduler = m_scheduler;
        *step = [weakScheduler, tick, link, again] {
            tick();
            auto next = again.lock();
            auto serial = link.lock();
            auto scheduler = weakScheduler.lock();
            if (next && serial && scheduler && !serial->isDisposed())
                serial->setInner(scheduler->scheduleAfter(dashInterval, *next));
        };
        chain->setInner(m_scheduler->scheduleAfter(dashInterval, *step));
        m_dashTimer = platform::reactive::ActionDisposable::make([chain, step] { chain->dispose(); });
        return;
    }
    auto timer = platform::foundation::Timer::schedule(dashInterval, dashInterval, [tick](platform::foundation::Timer&) { tick(); });
    m_dashTimer = platform::reactive::ActionDisposable::make([timer] { timer->invalidate(); });
}

void ScreenSelectorShieldView::updateDash()
{
    m_dashPhase = std::fmod(m_dashPhase + 1, 2 * dashLength);
    update();
}

void ScreenSelectorShieldView::updateHandles()
{
    const bool shown = m_isAdjustable && m_selectionFrame;
    for (auto& handle : m_handles) {
        if (handle)
            handle->setVisible(shown);
    }
    if (!m_selectionFrame)
        return;
    // Worked out with y up from the bottom, as the anchors' halves round that way,
    // then turned into Qt's y down.
    const double height = this->height();
    const QRectF r = m_selectionFrame->adjusted(-0.5, -0.5, 0.5, 0.5);
    const double minX = r.left(), maxX = r.right(), midX = (minX + maxX) / 2;
    const double minY = height - r.bottom(), maxY = height - r.top(), midY = (minY + maxY) / 2;
    const QPointF anchors[8] = {{minX, maxY}, {minX, midY}, {minX, minY}, {maxX, maxY}, {maxX, midY}, {maxX, minY}, {midX, maxY}, {midX, minY}};
    for (std::size_t i = 0; i < m_handles.size(); ++i) {
        auto* handle = m_handles[i].data();
        if (!handle)
            continue;
        const double x = petrin::round(anchors[i].x() - handle->width() / 2.0);
        const double y = petrin::round(anchors[i].y() - handle->height() / 2.0);
        handle->move(int(x), int(height - y - handle->height()));
    }
}

void ScreenSelectorShieldView::paintEvent(QPaintEvent*)
{
    updateHandles();
    QPainter painter(this);
    if (!m_snapshot.isNull() && m_snapshotOrigin)
        painter.drawImage(QPointF(0, 0), m_snapshot, QRectF(QRect(mapToGlobal(QPoint(0, 0)) - *m_snapshotOrigin, size())));
    else if (!m_snapshot.isNull())
        painter.drawImage(QRectF(rect()), m_snapshot);
    QPainterPath shadow;
    shadow.setFillRule(Qt::OddEvenFill);
    shadow.addRect(QRectF(rect()));
    if (m_selectionFrame)
        shadow.addRoundedRect(*m_selectionFrame, 1, 1);
    painter.fillPath(shadow, shadowColor);
    if (!m_selectionFrame)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = m_selectionFrame->adjusted(-0.5, -0.5, 0.5, 0.5);
    // The outline as four lines walked clockwise from the top-left corner, each
    // covering its first corner and stopping short of the next, so every point of the
    // ring is painted once, corners included (the dasher would leave the corners
    // where it starts or turns a quarter empty). The pattern runs on along the walk.
    const double left = ring.left() - 0.5, right = ring.right() + 0.5, top = ring.top() - 0.5, bottom = ring.bottom() + 0.5;
    const QLineF sides[4] = {
        {QPointF(left, ring.top()), QPointF(right - 1, ring.top())},
        {QPointF(ring.right(), top), QPointF(ring.right(), bottom - 1)},
        {QPointF(right, ring.bottom()), QPointF(left + 1, ring.bottom())},
        {QPointF(ring.left(), bottom), QPointF(ring.left(), top + 1)},
    };
    for (const auto& [colour, phase] : {std::pair {dashOn(m_isAdjustable), m_dashPhase}, std::pair {dashOff(m_isAdjustable), dashLength + m_dashPhase}}) {
        QPen pen(colour, 1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern({dashLength, dashLength});
        double walked = 0;
        for (const auto& side : sides) {
            pen.setDashOffset(std::fmod(phase + walked, 2 * dashLength));
            painter.setPen(pen);
            painter.drawLine(side);
            walked += side.length();
        }
    }
}

bool ScreenSelectorShieldView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchWindow();
    return View::event(event);
}

void ScreenSelectorShieldView::watchWindow()
{
    auto* top = dynamic_cast<platform::ui::Window*>(window());
    auto shared = top ? top->shared() : nullptr;
    if (shared.get() == m_watchedWindow && (shared || !m_harkline))
        return;
    m_watchedWindow = shared.get();
    if (!shared) {
        m_harkline.reset();
        return;
    }
    // The window's move, resize, change of screen and occlusion change where the
    // selection lies in this view.
    QPointer<ScreenSelectorShieldView> weak(this);
    auto changes = bindle::notifications(shared, std::vector<std::string> {
        "NSWindowDidChangeOcclusionStateNotification",
        "NSWindowDidChangeScreenNotification",
        "NSWindowDidMoveNotification",
        "NSWindowDidResizeNotification",
    });
    m_harkline = bindle::autodispose(bindle::observe(changes, bindle::ObservationMode::ui, [weak](const platform::foundation::Notification&) {
        if (weak)
            weak->updateSelectionFrame();
    }));
}

ScreenSelectorShieldWindow::ScreenSelectorShieldWindow()
{
    setAttribute(Qt::WA_TranslucentBackground);
}

ScreenSelectorShieldView* ScreenSelectorShieldWindow::shieldView() const
{
    return cast(const_cast<ScreenSelectorShieldWindow&>(*this)).view();
}

void ScreenSelectorShieldWindow::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        const bool composited = platform::display::hasCompositingManager(0);
        setShrinksToFrameWhileIgnoringMouse(!composited);
        QImage snapshot;
        std::optional<QPoint> origin;
        if (!composited) {
            // Before the window covers it: the screen as the user sees it now. The
            // whole desktop, as the window is shown before it is given its screen's
            // frame (at first with Qt's default size in the corner).
            auto* screen = QGuiApplication::primaryScreen();
            const auto desktop = screen ? screen->virtualGeometry() : geometry();
            if (auto image = platform::display::ScreenCapture::image(
                    platform::graphics::Rect::make(desktop.x(), desktop.y(), desktop.width(), desktop.height()),
                    platform::display::WindowListOption::onScreenOnly, 0, 0)) {
                snapshot = platform::graphics::toQImage(*image).copy();
                origin = desktop.topLeft();
            }
        }
        if (auto* view = shieldView())
            view->setSnapshot(std::move(snapshot), origin);
    }
    ScreenSelectorWindow::setVisible(visible);
}

void ScreenSelectorShieldWindow::resizeEvent(QResizeEvent* event)
{
    // At once, not at the layout's next pass: the frame is worked out from it.
    if (auto* view = contentView())
        view->setGeometry(rect());
    ScreenSelectorWindow::resizeEvent(event);
}

void ScreenSelectorShieldViewController::loadView()
{
    setView(new ScreenSelectorShieldView);
}

void ScreenSelectorShieldWindowController::loadWindow()
{
    auto window = vistrel::ScreenSelectorWindow::make<ScreenSelectorShieldWindow>();
    window->setContentViewController(platform::ui::ViewController::make<ScreenSelectorShieldViewController>());
    setWindow(window);
}

std::shared_ptr<ScreenSelectorShieldWindow> ScreenSelectorShieldWindowController::shieldWindow() const
{
    auto& self = const_cast<ScreenSelectorShieldWindowController&>(*this);
    if (!self.isWindowLoaded())
        sturdel::fatal("ScreenSelectorShieldWindowController has no window.");
    // The platform's own reading: this class's window() comes back here.
    return detail::castOrStop<ScreenSelectorShieldWindow>(self.platform::ui::WindowController::window());
}

ScreenSelectorShieldView* ScreenSelectorShieldWindowController::shieldView() const
{
    auto* view = shieldWindow()->shieldView();
    if (!view)
        sturdel::fatal("ScreenSelectorShieldWindow has no ScreenSelectorShieldView.");
    return view;
}

bool ScreenSelectorShieldWindowController::isVisible() const
{
    return const_cast<ScreenSelectorShieldWindowController&>(*this).WindowController::isVisible();
}

void ScreenSelectorShieldWindowController::setVisible(bool visible)
{
    WindowController::setVisible(visible);
}

void ScreenSelectorShieldWindowController::setSelection(std::optional<vistrel::ScreenSelection> selection)
{
    shieldView()->setSelection(std::move(selection));
}

void addShieldScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("ScreenSelectorShieldWindowController", [](platform::ui::Storyboard&) {
        auto controller = platform::ui::WindowController::make<ScreenSelectorShieldWindowController>();
        controller->platform::ui::WindowController::window();
        return controller;
    });
}

}
