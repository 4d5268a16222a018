#include "Tavro/UI/View/Library/View.Library.SideBar.hpp"

#include "Tavro/UI/View/Library/View.Library.hpp"

#include "Platform/UI/Appearance.hpp"

#include <QPaintEvent>
#include <QPainter>

namespace tavro {

namespace {

QColor mainShadowColor()
{
    static const QColor color = platform::ui::systemColor(platform::ui::SystemColor::shadow);
    return color;
}

}

LibrarySideBarShadowView::LibrarySideBarShadowView(QWidget* parent)
    : View(parent)
{
    setIgnoresMouseEvents(true);
    setFixedHeight(10);
}

QColor LibrarySideBarShadowView::mainBorderColor()
{
    static const QColor color = platform::ui::systemColor(platform::ui::SystemColor::separator);
    return color;
}

QColor LibrarySideBarShadowView::borderColor() const
{
    if (auto* library = qobject_cast<LibraryView*>(parentWidget())) {
        if (auto* table = library->scrollView())
            return table->gridColor();
    }
    return mainBorderColor();
}

std::array<QColor, 2> LibrarySideBarShadowView::gradientColors()
{
    QColor start = mainShadowColor();
    start.setAlphaF(platform::ui::Appearance::current().isDark() ? 0.2f : 0.05f);
    QColor end = mainShadowColor();
    end.setAlphaF(0);
    return { start, end };
}

QLinearGradient LibrarySideBarShadowView::gradient(QPointF start, QPointF end)
{
    auto colors = gradientColors();
    QLinearGradient made(start, end);
    made.setColorAt(0, colors[0]);
    made.setColorAt(1.0, colors[1]);
    return made;
}

void LibraryHeaderShadowView::paintEvent(QPaintEvent* event)
{
    appearance(*this, [&] {
        QPainter painter(this);
        auto bounds = rect();
        painter.fillRect(QRect(bounds.x(), bounds.y(), bounds.width(), 1), borderColor());
        QRectF dirty = event->rect();
        QPointF start(dirty.x(), dirty.y() + 1);
        QPointF end(dirty.x(), dirty.y() + dirty.height());
        painter.fillRect(QRectF(start, end).adjusted(0, 0, dirty.width(), 0), gradient(start, end));
    });
}

void LibraryFooterShadowView::paintEvent(QPaintEvent* event)
{
    appearance(*this, [&] {
        QPainter painter(this);
        auto bounds = rect();
        painter.fillRect(QRect(bounds.x(), bounds.y() + bounds.height() - 1, bounds.width(), 1), borderColor());
        QRectF dirty = event->rect();
        QPointF start(dirty.x(), dirty.y() + dirty.height() - 1);
        QPointF end(dirty.x(), dirty.y());
        painter.fillRect(QRectF(end, start).adjusted(0, 0, dirty.width(), 0), gradient(start, end));
    });
}

}
