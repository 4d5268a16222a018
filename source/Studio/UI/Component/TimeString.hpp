#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace studio {

// A time as "hh:mm:ss:cc" (hours, minutes, seconds, hundredths, each truncated; hours
// not wrapped), whose leading zeros take a dimmed colour when one is given. Every
// change rebuilds the text at once, so size and attributedString always match the time.
// Drawing allocates nothing once warm: the text is rebuilt into its own buffer and
// painted from images of its glyphs, made once per font, colour and device scale.
// Identified by the object (held by shared_ptr). Main thread only.
class TimeString {
public:
    // One coloured run of the text: characters [start, start + length).
    struct Run {
        int start = 0;
        int length = 0;
        QColor color;
        friend bool operator==(const Run&, const Run&) = default;
    };
    // The text with its font and its runs, dimmed first.
    struct AttributedString {
        QString text;
        QFont font;
        std::vector<Run> runs;
    };

    // Absent: time 0, the label font at the system size, the label colour, no dimming.
    static std::shared_ptr<TimeString> make(std::optional<double> time = {}, std::optional<QFont> font = {},
                                            std::optional<QColor> color = {}, std::optional<QColor> dimmedColor = {});

    double time() const { return m_time; }
    void setTime(double time);
    const QFont& font() const { return m_font; }
    void setFont(const QFont& font);
    const QColor& color() const { return m_color; }
    void setColor(const QColor& color);
    const std::optional<QColor>& dimmedColor() const { return m_dimmedColor; }
    void setDimmedColor(std::optional<QColor> color);

    petrin::Size size() const { return m_size; }
    // A copy: later changes leave it as it is.
    AttributedString attributedString() const;
    // Draws the text with its top left at `point`, in the painter's coordinates.
    void draw(QPainter& painter, petrin::Point point);

private:
    TimeString(double time, QFont font, QColor color, std::optional<QColor> dimmedColor);

    // The images of "0123456789:" in one font, colour and device scale.
    struct Glyphs {
        QFont font;
        QColor color;
        double scale = 0;
        std::array<QImage, 11> images;
        bool matches(const QFont& font, const QColor& color, double scale) const;
    };

    void update();
    void measureFont();
    void drawRun(QPainter& painter, Glyphs& glyphs, const QColor& color, double scale, int start, int end, double x, double y);

    double m_time = 0;
    QFont m_font;
    QColor m_color;
    std::optional<QColor> m_dimmedColor;
    QString m_text;
    // How many leading characters are dimmed (0 without a dimmed colour).
    int m_dimmed = 0;
    petrin::Size m_size;
    // Each glyph's advance in the current font; the digits are tabular.
    std::array<double, 11> m_advances {};
    double m_height = 0;
    double m_ascent = 0;
    Glyphs m_normalGlyphs;
    Glyphs m_dimmedGlyphs;
};

}
