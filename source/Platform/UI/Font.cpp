#include "Platform/UI/Font.hpp"

#include <QGuiApplication>

namespace platform::ui {

double Font::systemFontSize()
{
    auto const size = QGuiApplication::font().pointSizeF();
    // A font given in pixels reports no point size; 13 is the platform's own.
    return size > 0 ? size : 13.0;
}

double Font::smallSystemFontSize()
{
    return systemFontSize() * 11.0 / 13.0;
}

QFont Font::labelFont(double size)
{
    QFont font = QGuiApplication::font();
    if (size > 0)
        font.setPointSizeF(size);
    return font;
}

}
