#include "Tavro/UI/View/Selector/View.Selector.Toolset.hpp"

#include "Platform/UI/Appearance.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavro {

ScreenSelectorToolsetView::ScreenSelectorToolsetView(QWidget* parent)
    : platform::ui::VisualEffectView(parent)
{
    platform::ui::setAppearance(this, platform::ui::Appearance::vibrantDark());
    setMaterial(Material::hudWindow);
    setBlendingMode(BlendingMode::behindWindow);
    setState(State::active);
    updateMask();
}

ScreenSelectorToolsetView::MaskGeometry ScreenSelectorToolsetView::maskGeometry(double radius)
{
    double const r = std::isfinite(radius) ? std::max(0.0, radius) : 0.0;
    int const cap = static_cast<int>(std::ceil(r));
    int const side = 2 * cap + 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, side, side), r, r);
    painter.drawPath(path);
    painter.end();
    return { image, QMargins(cap, cap, cap, cap) };
}

QImage ScreenSelectorToolsetView::stretched(const MaskGeometry& geometry, QSize size)
{
    if (size.isEmpty())
        return {};
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    auto const& source = geometry.image;
    auto const insets = geometry.capInsets;
    // Caps no larger than half the target, so a small view still gets all four corners.
    int const left = std::min(insets.left(), size.width() / 2);
    int const right = std::min(insets.right(), size.width() - left);
    int const top = std::min(insets.top(), size.height() / 2);
    int const bottom = std::min(insets.bottom(), size.height() - top);
    int const sourceMiddleWidth = source.width() - insets.left() - insets.right();
    int const sourceMiddleHeight = source.height() - insets.top() - insets.bottom();
    int const xs[] = { 0, left, size.width() - right, size.width() };
    int const ys[] = { 0, top, size.height() - bottom, size.height() };
    int const sxs[] = { 0, insets.left(), insets.left() + sourceMiddleWidth, source.width() };
    int const sys[] = { 0, insets.top(), insets.top() + sourceMiddleHeight, source.height() };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            QRect const target(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]);
            QRect const from(sxs[column], sys[row], sxs[column + 1] - sxs[column], sys[row + 1] - sys[row]);
            if (!target.isEmpty() && !from.isEmpty())
                painter.drawImage(target, source, from);
        }
    }
    return result;
}

void ScreenSelectorToolsetView::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    updateMask();
}

void ScreenSelectorToolsetView::resizeEvent(QResizeEvent* event)
{
    VisualEffectView::resizeEvent(event);
    updateMask();
}

void ScreenSelectorToolsetView::updateMask()
{
    ++m_maskBuilds;
    setMaskImage(stretched(maskGeometry(m_cornerRadius), size()));
}

}
