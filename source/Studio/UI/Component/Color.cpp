#include "Studio/UI/Component/Color.hpp"

#include "Platform/UI/Appearance.hpp"

namespace studio {

namespace {

QColor rgb(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

}

const QColor& Color::darkGrey()
{
    static const QColor color = rgb(0.2, 0.2, 0.2);
    return color;
}

const QColor& Color::grey()
{
    static const QColor color = rgb(0.4, 0.4, 0.4);
    return color;
}

const QColor& Color::lightGrey()
{
    static const QColor color = rgb(0.6, 0.6, 0.6);
    return color;
}

const QColor& Color::brightYellow()
{
    static const QColor color = rgb(248 / 255.0, 231 / 255.0, 28 / 255.0);
    return color;
}

const QColor& Color::deepYellow()
{
    static const QColor color = rgb(1.0, 187 / 255.0, 0.0);
    return color;
}

const QColor& Color::brightRed()
{
    // The system's pink.
    static const QColor color(255, 45, 85);
    return color;
}

const QColor& Color::deepRed()
{
    static const QColor color(Qt::red);
    return color;
}

const QColor& Color::blue()
{
    // The selected control colour of the light look, whatever look is current.
    using namespace platform::ui;
    static const QColor color = systemColor(SystemColor::selectedContentBackground, Appearance::aqua());
    return color;
}

QColor Color::withAlpha(const QColor& color, double alpha)
{
    QColor result = color;
    result.setAlphaF(float(alpha));
    return result;
}

QColor Color::shadow(const QColor& color, double level)
{
    const double keep = 1 - level;
    return QColor::fromRgbF(float(color.redF() * keep), float(color.greenF() * keep), float(color.blueF() * keep), color.alphaF());
}

}
