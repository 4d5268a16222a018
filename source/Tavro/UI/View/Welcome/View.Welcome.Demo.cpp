#include "Tavro/UI/View/Welcome/View.Welcome.Demo.hpp"

#include "Harkline/Observer/Event/EventObserver.hpp"
#include "Petrin/AppKit/LayoutConstraint.hpp"
#include "Platform/UI/Window.hpp"
#include "Tavro/Accessory/Accessory.Image.hpp"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

// Against the pointer: the magnitude limited by half the overhang, the sign opposite dx.
double offset(double dx, double divisor, double imageWidth, double viewWidth)
{
    double magnitude = std::abs(std::min(std::abs(dx) / divisor, (imageWidth - viewWidth) / 2));
    return -std::round(std::copysign(magnitude, dx));
}

// The popover hangs this far below the top of the menu bar.
constexpr double popoverDrop = 8;

}

DemoOffsets demoOffsets(double mouseX, const QRectF& bounds, double backgroundWidth, double barWidth)
{
    double dx = mouseX - bounds.center().x();
    DemoOffsets offsets;
    offsets.background = offset(dx, 20, backgroundWidth, bounds.width());
    offsets.bar = offset(dx, 40, barWidth, bounds.width());
    offsets.constant = std::round(offsets.bar / 2);
    return offsets;
}

void placeCenterX(const petrin::LayoutConstraint& constraint)
{
    auto* item = constraint.firstItem();
    if (!item || !item->parentWidget())
        return;
    auto* parent = item->parentWidget();
    auto* reference = constraint.secondItem();
    double centre = parent->width() / 2.0;
    if (reference && reference != parent) {
        auto* window = parent->window();
        centre = parent->mapFrom(window, reference->mapTo(window, QPointF(reference->width() / 2.0, 0))).x();
    }
    int x = static_cast<int>(std::lround(centre + constraint.constant() - item->width() / 2.0));
    if (item->x() != x)
        item->move(x, item->y());
}

WelcomeLibraryPopoverDemoView::WelcomeLibraryPopoverDemoView(QWidget* parent)
    : QWidget(parent)
    , m_backgroundImage(detail::constructImage("UI.macOS.Background", std::nullopt))
    , m_statusBarImage(detail::constructImage("UI.macOS.StatusBar", std::nullopt))
    , m_popoverImage(detail::constructImage("UI.Library.Popover", std::nullopt))
    , m_harkline(harkline::EventObserver::make(true))
{
    m_repaintTimer.setSingleShot(true);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] {
        m_lastRepaint.start();
        update();
    });
}

WelcomeLibraryPopoverDemoView::~WelcomeLibraryPopoverDemoView() = default;

void WelcomeLibraryPopoverDemoView::setContentCenterConstraint(std::weak_ptr<petrin::LayoutConstraint> constraint)
{
    m_contentCenterConstraint = std::move(constraint);
    update();
}

void WelcomeLibraryPopoverDemoView::awakeFromNib()
{
    // A scene built inside another wakes its objects again with the outer one.
    if (std::exchange(m_followsPointer, true))
        return;
    QPointer<WelcomeLibraryPopoverDemoView> weak(this);
    m_harkline->add(platform::display::EventMasks::mouseMoved, std::function<void()>([weak] {
        if (weak)
            weak->setNeedsDisplay();
    }),
        true);
}

void WelcomeLibraryPopoverDemoView::setNeedsDisplay()
{
    if (m_repaintTimer.isActive())
        return;
    // The first request after a quiet interval repaints at once; later ones wait for
    // the interval's end, taking every request in between with them.
    auto since = m_lastRepaint.isValid() ? m_lastRepaint.elapsed() : repaintInterval;
    if (since >= repaintInterval) {
        m_lastRepaint.start();
        update();
        return;
    }
    m_repaintTimer.start(static_cast<int>(repaintInterval - since));
}

DemoOffsets WelcomeLibraryPopoverDemoView::currentOffsets() const
{
    QPointF mouse;
    if (auto* host = dynamic_cast<const platform::ui::Window*>(window()))
        mouse = mapFrom(host, QPointF(host->mouseLocationOutsideOfEventStream()));
    return demoOffsets(mouse.x(), QRectF(rect()), m_backgroundImage.size().width(), m_statusBarImage.size().width());
}

void WelcomeLibraryPopoverDemoView::paintEvent(QPaintEvent*)
{
    auto offsets = currentOffsets();
    QRectF bounds(rect());
    auto placed = [&](const platform::ui::Image& image, double dx, double dy) {
        auto size = image.size();
        return QRectF(bounds.x() + (bounds.width() - size.width()) / 2 + dx, dy, size.width(), size.height());
    };
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_backgroundImage.draw(painter, placed(m_backgroundImage, offsets.background, 0), palette());
    m_statusBarImage.draw(painter, placed(m_statusBarImage, offsets.bar, 0), palette());
    m_popoverImage.draw(painter, placed(m_popoverImage, offsets.bar, popoverDrop), palette());
    painter.end();
    if (auto constraint = m_contentCenterConstraint.lock()) {
        constraint->setConstant(offsets.constant);
        placeCenterX(*constraint);
    }
}

}
