#include "Studio/UI/Component/TimeString.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Font.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <cstdio>

namespace studio {

namespace {

constexpr char glyphCharacters[] = "0123456789:";

int glyphIndex(QChar character)
{
    return character == QLatin1Char(':') ? 10 : character.unicode() - '0';
}

// Far beyond any timeline, and small enough that the hour count fits 64 bits.
constexpr double largestTime = 1e15;

}

std::shared_ptr<TimeString> TimeString::make(std::optional<double> time, std::optional<QFont> font, std::optional<QColor> color, std::optional<QColor> dimmedColor)
{
    using namespace platform::ui;
    return std::shared_ptr<TimeString>(new TimeString(time.value_or(0), font ? *font : Font::labelFont(Font::systemFontSize()),
                                                      color ? *color : systemColor(SystemColor::label), dimmedColor));
}

TimeString::TimeString(double time, QFont font, QColor color, std::optional<QColor> dimmedColor)
    : m_time(time)
    , m_font(std::move(font))
    , m_color(std::move(color))
    , m_dimmedColor(std::move(dimmedColor))
{
    // Room for the longest text, so rebuilding it never allocates.
    m_text.reserve(32);
    measureFont();
    update();
}

void TimeString::setTime(double time)
{
    m_time = time;
    update();
}

void TimeString::setFont(const QFont& font)
{
    m_font = font;
    measureFont();
    update();
}

void TimeString::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void TimeString::setDimmedColor(std::optional<QColor> color)
{
    m_dimmedColor = std::move(color);
    update();
}

void TimeString::measureFont()
{
    QFontMetricsF metrics(m_font);
    for (int i = 0; i < 11; ++i)
        m_advances[std::size_t(i)] = metrics.horizontalAdvance(QLatin1Char(glyphCharacters[i]));
    m_height = metrics.height();
    m_ascent = metrics.ascent();
}

void TimeString::update()
{
    // Negative, NaN and infinite times show as zero.
    double t = m_time >= 0 && std::isfinite(m_time) ? std::min(m_time, largestTime) : 0;
    const auto seconds = static_cast<long long>(t);
    const auto hundredths = static_cast<long long>((t - std::trunc(t)) * 100);
    const auto hours = static_cast<long long>(t / 60 / 60);
    const auto minutes = static_cast<long long>(t / 60) % 60;
    char buffer[48];
    const int length = std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld:%02lld", hours, minutes, seconds % 60, hundredths);
    m_text.resize(length);
    double width = 0;
    for (int i = 0; i < length; ++i) {
        m_text[i] = QLatin1Char(buffer[i]);
        width += m_advances[std::size_t(glyphIndex(m_text[i]))];
    }
    m_size = {width, m_height};

    m_dimmed = 0;
    if (m_dimmedColor && hours < 100) {
        const long long n = hours * 1000000 + minutes * 10000 + (seconds % 60) * 100 + hundredths;
        int digits = 0;
        for (long long rest = n; rest > 0; rest /= 10)
            ++digits;
        const int significant = digits >= 1 ? digits + (digits - 1) / 2 : 0;
        m_dimmed = length - std::min(significant, length);
    }
}

TimeString::AttributedString TimeString::attributedString() const
{
    AttributedString copy { QString(m_text.constData(), m_text.size()), m_font, {} };
    if (m_dimmed > 0)
        copy.runs.push_back({0, m_dimmed, *m_dimmedColor});
    if (m_dimmed < m_text.size())
        copy.runs.push_back({m_dimmed, int(m_text.size()) - m_dimmed, m_color});
    return copy;
}

bool TimeString::Glyphs::matches(const QFont& otherFont, const QColor& otherColor, double otherScale) const
{
    return scale == otherScale && color == otherColor && font == otherFont;
}

void TimeString::drawRun(QPainter& painter, Glyphs& glyphs, const QColor& color, double scale, int start, int end, double x, double y)
{
    if (start >= end)
        return;
    if (!glyphs.matches(m_font, color, scale)) {
        glyphs.font = m_font;
        glyphs.color = color;
        glyphs.scale = scale;
        for (int i = 0; i < 11; ++i) {
            // A point of room on each side for glyphs that reach past their advance.
            const double width = m_advances[std::size_t(i)] + 2;
            QImage image(int(std::ceil(width * scale)), int(std::ceil(m_height * scale)), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            QPainter glyphPainter(&image);
            glyphPainter.setFont(m_font);
            glyphPainter.setPen(color);
            glyphPainter.drawText(QPointF(1, m_ascent), QString(QLatin1Char(glyphCharacters[i])));
            glyphPainter.end();
            glyphs.images[std::size_t(i)] = std::move(image);
        }
    }
    for (int i = 0; i < start; ++i)
        x += m_advances[std::size_t(glyphIndex(m_text[i]))];
    for (int i = start; i < end; ++i) {
        const auto index = std::size_t(glyphIndex(m_text[i]));
        painter.drawImage(QPointF(x - 1, y), glyphs.images[index]);
        x += m_advances[index];
    }
}

void TimeString::draw(QPainter& painter, petrin::Point point)
{
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (m_dimmed > 0)
        drawRun(painter, m_dimmedGlyphs, *m_dimmedColor, scale, 0, m_dimmed, point.x, point.y);
    drawRun(painter, m_normalGlyphs, m_color, scale, m_dimmed, int(m_text.size()), point.x, point.y);
}

}
