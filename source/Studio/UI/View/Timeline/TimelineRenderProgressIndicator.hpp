#pragma once

#include "Studio/Renderer/Renderer.hpp"
#include "Studio/UI/View/View.hpp"

namespace studio {

// A thin strip that marks, on the time axis, the frames the renderer still owes: each
// run of consecutive frames is a line from its first frame's start to its last's.
// Main thread only.
class TimelineRenderProgressIndicator : public View {
public:
    double frameRate() const { return m_frameRate; }
    // A rate that is not finite and positive is ignored: frames could not be placed by it.
    void setFrameRate(double frameRate);
    const Renderer::FrameSet& pendingFrames() const { return m_pendingFrames; }
    void setPendingFrames(Renderer::FrameSet frames) { m_pendingFrames = std::move(frames); }
    double secondLength() const { return m_secondLength; }
    void setSecondLength(double secondLength) { m_secondLength = secondLength; }

    petrin::Size intrinsicContentSize() const override { return {noIntrinsicMetric, 6}; }
    bool drawsContent() const override { return true; }
    // A run's cap may reach past either end, so the strip is cut; six points high and drawn
    // every frame, it is cut by the scratch layer rather than by a clip that allocates.
    bool prefersLayerToClip() const override { return true; }
    // Only the runs that meet `dirtyRect`.
    void draw(QPainter& painter, const petrin::Rect& dirtyRect) override;

private:
    double m_frameRate = 24;
    Renderer::FrameSet m_pendingFrames;
    double m_secondLength = 100;
};

}
