#include "Studio/UI/View/Studio/FrameDrawing.hpp"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <map>
#include <tuple>

namespace studio {

namespace {

enum Corner { topLeft, topRight, bottomLeft, bottomRight };

struct CornerKey {
    double outerRadius;
    bool filled;
    double top, left, bottom, right;
    double innerRadius;
    QRgb color;
    double scale;

    auto tied() const { return std::tie(outerRadius, filled, top, left, bottom, right, innerRadius, color, scale); }
    bool operator<(const CornerKey& other) const { return tied() < other.tied(); }
};

// Corner images are few (four per radius, colour and scale in use); a bound keeps a
// stream of odd sizes from growing the cache without end.
constexpr std::size_t cornerCacheLimit = 128;

using Corners = std::array<QImage, 4>;

std::map<CornerKey, Corners>& cornerCache()
{
    static auto* cache = new std::map<CornerKey, Corners>;
    return *cache;
}

// The corner tiles' sizes in points: whole points, so tiles at whole positions meet
// the rectangles between them on pixel edges.
struct Tiles {
    double width;
    double top;
    double bottom;
};

Tiles tiles(const FrameShape& shape)
{
    if (shape.filled) {
        const double side = std::ceil(shape.outerRadius);
        return {side, side, side};
    }
    const auto& inset = shape.inset;
    return {
        std::ceil(std::max({shape.outerRadius, inset.left + shape.innerRadius, inset.right + shape.innerRadius})),
        std::ceil(std::max(shape.outerRadius, inset.top + shape.innerRadius)),
        std::ceil(std::max(shape.outerRadius, inset.bottom + shape.innerRadius)),
    };
}

QImage makeCorner(const FrameShape& shape, const Tiles& tile, const QColor& color, double scale, Corner corner)
{
    const double height = corner == topLeft || corner == topRight ? tile.top : tile.bottom;
    QImage image(int(std::ceil(tile.width * scale)), int(std::ceil(height * scale)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    // The whole shape over a rectangle larger than two tiles, placed so that the wanted
    // corner lies on the tile: the corner's geometry is that of every larger frame.
    const double bigWidth = 2 * tile.width + 4;
    const double bigHeight = tile.top + tile.bottom + 4;
    const double x = corner == topLeft || corner == bottomLeft ? 0 : tile.width - bigWidth;
    const double y = corner == topLeft || corner == topRight ? 0 : height - bigHeight;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(framePath(petrin::Rect::make(x, y, bigWidth, bigHeight), shape), color);
    return image;
}

// The four corners of a shape, looked up together: a frame is drawn with all four.
const Corners& cornerImages(const FrameShape& shape, const Tiles& tile, const QColor& color, double scale)
{
    const CornerKey key {shape.outerRadius, shape.filled, shape.inset.top, shape.inset.left, shape.inset.bottom, shape.inset.right,
        shape.innerRadius, color.rgba(), scale};
    auto& cache = cornerCache();
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    if (cache.size() >= cornerCacheLimit)
        cache.clear();
    Corners corners;
    for (auto corner : {topLeft, topRight, bottomLeft, bottomRight})
        corners[std::size_t(corner)] = makeCorner(shape, tile, color, scale, corner);
    return cache.emplace(key, std::move(corners)).first->second;
}

void addRoundedRect(QPainterPath& path, const petrin::Rect& rect, double radius)
{
    path.addRoundedRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), radius, radius);
}

}

QPainterPath framePath(const petrin::Rect& rect, const FrameShape& shape)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    addRoundedRect(path, rect, shape.outerRadius);
    if (!shape.filled) {
        const auto& inset = shape.inset;
        const auto inner = petrin::Rect::make(rect.origin.x + inset.left, rect.origin.y + inset.top,
            rect.size.width - inset.left - inset.right, rect.size.height - inset.top - inset.bottom);
        if (inner.size.width > 0 && inner.size.height > 0)
            addRoundedRect(path, inner, shape.innerRadius);
    }
    return path;
}

void drawFrame(QPainter& painter, const petrin::Rect& rect, const FrameShape& shape, const QColor& color, const std::optional<petrin::Rect>& covered)
{
    const Tiles tile = tiles(shape);
    const double x = rect.origin.x;
    const double y = rect.origin.y;
    const double w = rect.size.width;
    const double h = rect.size.height;
    if (w <= 0 || h <= 0)
        return;
    if (w < 2 * tile.width || h < tile.top + tile.bottom) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(framePath(rect, shape), color);
        painter.restore();
        return;
    }
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const auto& corners = cornerImages(shape, tile, color, scale);
    painter.drawImage(QPointF(x, y), corners[topLeft]);
    painter.drawImage(QPointF(x + w - tile.width, y), corners[topRight]);
    painter.drawImage(QPointF(x, y + h - tile.bottom), corners[bottomLeft]);
    painter.drawImage(QPointF(x + w - tile.width, y + h - tile.bottom), corners[bottomRight]);

    const double middleWidth = w - 2 * tile.width;
    const double middleHeight = h - tile.top - tile.bottom;
    auto fill = [&](double left, double top, double width, double height) {
        if (width > 0 && height > 0)
            painter.fillRect(QRectF(left, top, width, height), color);
    };
    if (shape.filled) {
        fill(x + tile.width, y, middleWidth, tile.top);
        const double middleTop = y + tile.top;
        const double middleBottom = y + h - tile.bottom;
        if (covered && covered->minX() >= x && covered->maxX() <= x + w && covered->minY() >= middleTop && covered->maxY() <= middleBottom) {
            // Around the covered part only: the band above it, beside it and below it.
            fill(x, middleTop, w, covered->minY() - middleTop);
            fill(x, covered->minY(), covered->minX() - x, covered->size.height);
            fill(covered->maxX(), covered->minY(), x + w - covered->maxX(), covered->size.height);
            fill(x, covered->maxY(), w, middleBottom - covered->maxY());
        } else {
            fill(x, middleTop, w, middleHeight);
        }
        fill(x + tile.width, y + h - tile.bottom, middleWidth, tile.bottom);
        return;
    }
    const auto& inset = shape.inset;
    fill(x + tile.width, y, middleWidth, inset.top);
    fill(x + tile.width, y + h - inset.bottom, middleWidth, inset.bottom);
    fill(x, y + tile.top, inset.left, middleHeight);
    fill(x + w - inset.right, y + tile.top, inset.right, middleHeight);
}

std::size_t frameCornerCacheSize()
{
    return cornerCache().size() * std::tuple_size_v<Corners>;
}

}
