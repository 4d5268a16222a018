#pragma once

#include "Studio/UI/Component/TimeString.hpp"
#include "Studio/UI/View/Studio/CompositionView.hpp"
#include "Studio/UI/View/View.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace studio {

// The time scale along the top of the timeline: a long tick and a time label at every
// division, shorter ticks between. The division is the round number of seconds, snapped
// to whole frames, whose length on screen comes closest to a target that grows from 200
// to 300 points with the zoom. Main thread only.
class TimelineRulerView : public View {
public:
    double secondLength() const { return m_secondLength; }
    // Chooses the division again and redraws.
    void setSecondLength(double secondLength);
    double frameRate() const { return m_frameRate; }
    // A rate that is not finite and positive is ignored: nothing could be snapped to it.
    void setFrameRate(double frameRate);

    // Seconds between two labels, and the parts the short ticks cut a division into.
    double division() const { return m_division; }
    std::int64_t subdivisionCount() const { return m_subdivisionCount; }
    // How many labels the latest draw painted.
    int labelsDrawn() const { return m_labelsDrawn; }

    petrin::Size intrinsicContentSize() const override { return {noIntrinsicMetric, 25}; }
    bool drawsContent() const override { return true; }
    // A label may reach past the end, so the ruler is cut; it is drawn every frame, where
    // a clip would cost an allocation each time.
    bool prefersLayerToClip() const override { return true; }
    // Only the divisions whose ticks or label meet `dirtyRect`.
    void draw(QPainter& painter, const petrin::Rect& dirtyRect) override;

private:
    void update();
    double closestDivision(double targetLength) const;

    double m_secondLength = CompositionView::Default::secondLength;
    double m_frameRate = 24;
    static constexpr std::array<double, 9> divisions {0.1, 0.25, 0.5, 1.0, 2.5, 5.0, 7.5, 15.0, 30.0};
    double m_division = 1;
    static constexpr double minDivisionLength = 200;
    static constexpr double maxDivisionLength = 300;
    std::int64_t m_subdivisionCount = 0;
    static constexpr double minSubdivisionLength = 12;

    std::shared_ptr<TimeString> m_label;
    int m_labelsDrawn = 0;
};

}
