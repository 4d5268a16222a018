#include "Platform/UI/CursorImages.hpp"

#include "Sturdel/Fatal.hpp"

#include <QPainter>
#include <QPainterPath>

#include <map>
#include <string>

namespace platform::ui {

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

}

QImage cursorImage(std::string_view name)
{
    auto it = images().find(name);
    if (it == images().end())
        sturdel::fatal("Missing cursor image " + std::string(name) + ".");
    return it->second;
}

}
