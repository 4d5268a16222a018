#include "Vistrel/Selector/Selector.Manager.Mouse.hpp"

#include "Sturdel/Fatal.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace vistrel {

using Attribute = ScreenSelectorMouseManager::SelectionAttribute;

namespace {

bool contains(const petrin::Rect& r, petrin::Point p)
{
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

constexpr double band = 8;

}

petrin::Point ScreenSelectorMouseManager::handlePoint(const petrin::Rect& r, SelectionAttribute attribute)
{
    // The rectangle helpers put the top at the minimum y; handles are named as seen.
    switch (attribute) {
    case Attribute::topLeft:
        return r.bottomLeft();
    case Attribute::topRight:
        return r.bottomRight();
    case Attribute::bottomLeft:
        return r.topLeft();
    case Attribute::bottomRight:
        return r.topRight();
    case Attribute::left:
        return r.centerLeft();
    case Attribute::right:
        return r.centerRight();
    case Attribute::top:
        return r.centerBottom();
    case Attribute::bottom:
        return r.centerTop();
    case Attribute::origin:
        return r.center();
    }
    return r.center();
}

std::optional<double> ScreenSelectorMouseManager::distance(petrin::Point from, petrin::Point to, double limit)
{
    const auto box = petrin::Rect::make(to.x - limit, to.y - limit, 2 * limit, 2 * limit);
    if (!contains(box, from))
        return std::nullopt;
    const double d = std::hypot(to.x - from.x, to.y - from.y);
    return d <= limit ? std::optional(d) : std::nullopt;
}

std::optional<double> ScreenSelectorMouseManager::distance(petrin::Point from, const Segment& segment, double limit)
{
    const auto& [a, b] = segment;
    if (a == b)
        return std::nullopt;
    std::optional<double> d;
    if (a.x == b.x && from.y >= std::min(a.y, b.y) && from.y <= std::max(a.y, b.y))
        d = std::abs(a.x - from.x);
    else if (a.y == b.y && from.x >= std::min(a.x, b.x) && from.x <= std::max(a.x, b.x))
        d = std::abs(a.y - from.y);
    if (d && *d <= limit)
        return d;
    return std::nullopt;
}

std::optional<Attribute> ScreenSelectorMouseManager::attribute(const petrin::Rect& r, petrin::Point p)
{
    if (!contains(r.insetBy(-band, -band), p))
        return std::nullopt;
    if (r.width() > 2 * band && r.height() > 2 * band && contains(r.insetBy(band, band), p))
        return Attribute::origin;

    std::optional<Attribute> best;
    double limit = band;
    for (auto handle : {Attribute::topLeft, Attribute::topRight, Attribute::bottomLeft, Attribute::bottomRight, Attribute::left,
             Attribute::right, Attribute::top, Attribute::bottom}) {
        if (auto d = distance(p, handlePoint(r, handle), limit)) {
            if (petrin::round(*d) == 0)
                return handle;
            best = handle;
            limit = *d;
        }
    }
    if (best)
        return best;

    const std::pair<Attribute, Segment> edges[] = {
        {Attribute::left, {{r.minX(), r.maxY()}, {r.minX(), r.minY()}}},
        {Attribute::right, {{r.maxX(), r.maxY()}, {r.maxX(), r.minY()}}},
        {Attribute::top, {{r.minX(), r.maxY()}, {r.maxX(), r.maxY()}}},
        {Attribute::bottom, {{r.minX(), r.minY()}, {r.maxX(), r.minY()}}},
    };
    for (const auto& [edge, segment] : edges) {
        if (auto d = distance(p, segment, limit)) {
            if (petrin::round(*d) == 0)
                return edge;
            best = edge;
            limit = *d;
        }
    }
    return best;
}

namespace {

// Our own artwork, drawn once: black strokes with a white outline, so the cursors
// read on dark and light screens alike.
void strokeOutlined(QPainter& painter, const QPainterPath& path, double width)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(path, QPen(Qt::white, width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(path, QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

QImage doubleArrow(double angleDegrees)
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(12, 12);
    painter.rotate(angleDegrees);
    QPainterPath path;
    path.moveTo(-8, 0);
    path.lineTo(8, 0);
    path.moveTo(-5, -3);
    path.lineTo(-8, 0);
    path.lineTo(-5, 3);
    path.moveTo(5, -3);
    path.lineTo(8, 0);
    path.lineTo(5, 3);
    strokeOutlined(painter, path, 1.5);
    return image;
}

QImage crosshairImage()
{
    QImage image(23, 23, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterPath path;
    path.moveTo(11.5, 1);
    path.lineTo(11.5, 22);
    path.moveTo(1, 11.5);
    path.lineTo(22, 11.5);
    strokeOutlined(painter, path, 1);
    return image;
}

QImage cameraImage()
{
    QImage image(28, 28, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterPath body;
    body.addRoundedRect(QRectF(4, 9, 20, 13), 2, 2);
    body.addRect(QRectF(10, 6, 8, 3));
    QPainterPath lens;
    lens.addEllipse(QPointF(14, 15.5), 4, 4);
    strokeOutlined(painter, body, 1.5);
    strokeOutlined(painter, lens, 1.5);
    return image;
}

const std::map<std::string, QImage, std::less<>>& images()
{
    static const std::map<std::string, QImage, std::less<>> table = {
        {"Cursor.Arrow.TopLeftBottomRight", doubleArrow(45)},
        {"Cursor.Arrow.TopRightBottomLeft", doubleArrow(-45)},
        {"Cursor.Arrow.TopBottom", doubleArrow(90)},
        {"Cursor.Arrow.LeftRight", doubleArrow(0)},
        {"Cursor.Crosshair", crosshairImage()},
        {"Cursor.Camera", cameraImage()},
    };
    return table;
}

QCursor centred(std::string_view name)
{
    auto image = SelectorCursors::image(name);
    return QCursor(QPixmap::fromImage(image), image.width() / 2, image.height() / 2);
}

}

QImage SelectorCursors::image(std::string_view name)
{
    auto it = images().find(name);
    if (it == images().end())
        sturdel::fatal("Missing cursor image " + std::string(name) + ".");
    return it->second;
}

QCursor SelectorCursors::topLeftBottomRightArrow() { return centred("Cursor.Arrow.TopLeftBottomRight"); }
QCursor SelectorCursors::topRightBottomLeftArrow() { return centred("Cursor.Arrow.TopRightBottomLeft"); }
QCursor SelectorCursors::topBottomArrow() { return centred("Cursor.Arrow.TopBottom"); }
QCursor SelectorCursors::leftRightArrow() { return centred("Cursor.Arrow.LeftRight"); }
QCursor SelectorCursors::crosshair() { return QCursor(QPixmap::fromImage(image("Cursor.Crosshair")), 11, 11); }
QCursor SelectorCursors::camera() { return QCursor(QPixmap::fromImage(image("Cursor.Camera")), 14, 14); }

namespace {

struct Cursors {
    QCursor topLeftBottomRight = SelectorCursors::topLeftBottomRightArrow();
    QCursor topRightBottomLeft = SelectorCursors::topRightBottomLeftArrow();
    QCursor topBottom = SelectorCursors::topBottomArrow();
    QCursor leftRight = SelectorCursors::leftRightArrow();
    QCursor crosshair = SelectorCursors::crosshair();
    QCursor camera = SelectorCursors::camera();
    QCursor openHand = QCursor(Qt::OpenHandCursor);
};

// Made once, by whichever thread asks first; kept for the whole run.
const Cursors& cursors()
{
    static const auto* instance = new Cursors;
    return *instance;
}

}

const QCursor& ScreenSelectorMouseManager::cursor(SelectionAttribute attribute)
{
    const auto& c = cursors();
    switch (attribute) {
    case Attribute::origin:
        return c.openHand;
    case Attribute::topLeft:
    case Attribute::bottomRight:
        return c.topLeftBottomRight;
    case Attribute::topRight:
    case Attribute::bottomLeft:
        return c.topRightBottomLeft;
    case Attribute::left:
    case Attribute::right:
        return c.leftRight;
    case Attribute::top:
    case Attribute::bottom:
        return c.topBottom;
    }
    return c.openHand;
}

const QCursor& ScreenSelectorMouseManager::cursor(ScreenSelection::Mode mode)
{
    return mode == ScreenSelection::Mode::window ? cursors().camera : cursors().crosshair;
}

}
