#include "Studio/UI/View/Timeline/TimelineRenderProgressIndicator.hpp"

#include "Studio/UI/Component/Color.hpp"

#include <QPainter>

#include <cmath>

namespace studio {

namespace {

namespace ProgressMetric {
constexpr double barWidth = 1;
}

namespace ProgressColor {
const QColor& bar() { return studio::Color::deepRed(); }
}

}

void TimelineRenderProgressIndicator::setFrameRate(double frameRate)
{
    if (std::isfinite(frameRate) && frameRate > 0)
        m_frameRate = frameRate;
}

void TimelineRenderProgressIndicator::draw(QPainter& painter, const petrin::Rect& dirtyRect)
{
    if (m_pendingFrames.empty() || !(std::isfinite(m_secondLength) && m_secondLength > 0))
        return;
    const auto b = bounds();
    const double y = b.origin.y + ProgressMetric::barWidth / 2;
    const double cap = ProgressMetric::barWidth / 2;
    const auto position = [&](std::int64_t frame) { return double(frame) / m_frameRate * m_secondLength + b.origin.x; };
    // A 1-point line with square caps is the rectangle around it grown by half the width.
    const auto drawRun = [&](std::int64_t first, std::int64_t last) {
        const double start = position(first) - cap;
        painter.fillRect(QRectF(start, y - cap, position(last) + cap - start, ProgressMetric::barWidth), ProgressColor::bar());
    };
    // Frames left of the dirty rectangle would paint nothing in it; a run cut there keeps its pixels inside.
    const double firstTime = (dirtyRect.origin.x - b.origin.x - ProgressMetric::barWidth) / m_secondLength;
    const auto firstFrame = static_cast<std::int64_t>(std::floor(firstTime * m_frameRate));
    auto frame = m_pendingFrames.lower_bound(firstFrame);
    if (frame == m_pendingFrames.end())
        return;
    std::int64_t runStart = *frame;
    std::int64_t runEnd = *frame;
    for (++frame; frame != m_pendingFrames.end(); ++frame) {
        // What follows lies right of the dirty rectangle; a run cut here keeps its pixels inside.
        if (position(runEnd) - cap > dirtyRect.maxX())
            break;
        if (*frame == runEnd + 1) {
            runEnd = *frame;
            continue;
        }
        drawRun(runStart, runEnd);
        runStart = runEnd = *frame;
    }
    drawRun(runStart, runEnd);
}

}
