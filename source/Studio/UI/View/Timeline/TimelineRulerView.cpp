#include "Studio/UI/View/Timeline/TimelineRulerView.hpp"

#include "Platform/UI/Font.hpp"
#include "Studio/UI/Component/Color.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

namespace RulerMetric {
constexpr double textSize = 10;
constexpr double primaryTickSize = 13;
constexpr double secondaryTickSize = primaryTickSize - 2;
// The label stands this far right of its tick; a short tick this near its end is under it.
constexpr double labelOffset = 6;
constexpr double labelMargin = 3;
}

namespace RulerColor {
const QColor& background()
{
    static const QColor color = studio::Color::withAlpha(studio::Color::darkGrey(), 0.9);
    return color;
}
const QColor& text() { return studio::Color::lightGrey(); }
const QColor& primaryTick() { return studio::Color::grey(); }
const QColor& secondaryTick()
{
    static const QColor color = studio::Color::withAlpha(studio::Color::grey(), 0.5);
    return color;
}
}

// The candidates in seconds: the list, then each twice the one before, without end.
class DivisionSequence {
public:
    template<std::size_t N>
    explicit DivisionSequence(const std::array<double, N>& list) : m_list(list.data()), m_count(N) { }
    double next()
    {
        m_last = m_index < m_count ? m_list[m_index++] : m_last * 2;
        return m_last;
    }

private:
    const double* m_list;
    std::size_t m_count;
    std::size_t m_index = 0;
    double m_last = 0;
};

}

void TimelineRulerView::setSecondLength(double secondLength)
{
    m_secondLength = secondLength;
    update();
    setNeedsDisplay();
}

void TimelineRulerView::setFrameRate(double frameRate)
{
    if (!(std::isfinite(frameRate) && frameRate > 0))
        return;
    m_frameRate = frameRate;
    update();
    setNeedsDisplay();
}

double TimelineRulerView::closestDivision(double targetLength) const
{
    DivisionSequence sequence(divisions);
    double previousDivision = 0;
    double previousDistance = 0;
    for (bool first = true;; first = false) {
        const double candidate = sequence.next();
        const double frames = candidate * m_frameRate;
        const double snapped = std::round(frames) * candidate / frames;
        const double distance = std::abs(snapped * m_secondLength - targetLength);
        // Equal distances move on to the larger candidate.
        if (!first && distance > previousDistance)
            return previousDivision;
        previousDivision = snapped;
        previousDistance = distance;
    }
}

void TimelineRulerView::update()
{
    // A zoom that is not finite and positive has no closest division: every distance is the same.
    if (!(std::isfinite(m_secondLength) && m_secondLength > 0))
        return;
    const double zoom = std::clamp(m_secondLength, 0.0, 1000.0) / 1000;
    const double target = minDivisionLength + (maxDivisionLength - minDivisionLength) * zoom;
    const double division = closestDivision(target);
    const auto frames = static_cast<std::int64_t>(std::round(m_frameRate * division));
    const auto maxCount = frames >= m_frameRate ? std::int64_t(5) : static_cast<std::int64_t>(target / minSubdivisionLength);
    if (maxCount >= frames) {
        m_subdivisionCount = frames;
    } else if (frames < 2) {
        m_subdivisionCount = 1;
    } else {
        // The largest divisor of the frame count not above the maximum.
        m_subdivisionCount = 1;
        for (auto i = (frames + maxCount - 1) / maxCount; i < frames; ++i) {
            if (frames % i == 0) {
                m_subdivisionCount = frames / i;
                break;
            }
        }
    }
    m_division = division;
}

void TimelineRulerView::draw(QPainter& painter, const petrin::Rect& dirtyRect)
{
    const auto b = bounds();
    const double primaryY = (b.size.height - RulerMetric::primaryTickSize) / 2;
    const double secondaryY = (b.size.height - RulerMetric::secondaryTickSize) / 2;
    const double length = m_secondLength * m_division;

    if (!m_label) {
        QFont font = platform::ui::Font::labelFont(RulerMetric::textSize);
        // Font smoothing off: the labels are drawn grey on grey.
        font.setStyleStrategy(QFont::NoSubpixelAntialias);
        m_label = TimeString::make(std::nullopt, font, RulerColor::text(), studio::Color::shadow(RulerColor::text(), 0.25));
    }

    m_labelsDrawn = 0;
    painter.fillRect(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height), RulerColor::background());
    if (!(std::isfinite(length) && length > 0))
        return;

    const auto count = static_cast<std::int64_t>(b.size.width / length);
    const double lastSubdivision = std::round(length) + 1;
    // The first division whose ticks or label reach into the dirty rectangle.
    auto first = std::clamp(static_cast<std::int64_t>(std::floor(dirtyRect.origin.x / length)), std::int64_t(0), count);
    while (first > 0) {
        m_label->setTime(m_division * double(first - 1));
        const double reach = std::max(lastSubdivision, RulerMetric::labelOffset + m_label->size().width);
        if (double(first - 1) * length + reach < dirtyRect.origin.x)
            break;
        --first;
    }
    const auto last = std::min(count, static_cast<std::int64_t>(std::floor(dirtyRect.maxX() / length)));

    QColor secondary = RulerColor::secondaryTick();
    const float secondaryAlpha = RulerColor::secondaryTick().alphaF();
    for (auto i = first; i <= last; ++i) {
        const double x = double(i) * length;
        m_label->setTime(m_division * double(i));
        const auto labelSize = m_label->size();
        painter.fillRect(QRectF(x, primaryY, 1, RulerMetric::primaryTickSize), RulerColor::primaryTick());
        if (m_subdivisionCount > 1) {
            for (std::int64_t k = 1; k <= m_subdivisionCount; ++k) {
                const double offset = std::round(double(k) / double(m_subdivisionCount) * length);
                const bool underLabel = labelSize.width + RulerMetric::labelOffset + RulerMetric::labelMargin > offset;
                secondary.setAlphaF(secondaryAlpha * (underLabel ? 0.33f : 1.0f));
                painter.fillRect(QRectF(offset + x, secondaryY, 1, RulerMetric::secondaryTickSize), secondary);
            }
        }
        m_label->draw(painter, {x + RulerMetric::labelOffset, primaryY + (RulerMetric::primaryTickSize - labelSize.height) / 2});
        ++m_labelsDrawn;
    }
}

}
