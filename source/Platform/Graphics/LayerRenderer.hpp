#pragma once

#include "Platform/Graphics/LayerSnapshot.hpp"

#include <memory>
#include <string>

namespace platform::media {
class PixelBuffer;
class PixelBufferPool;
}

namespace platform::graphics {

// Draws a snapshot into a pooled 'BGRA' buffer of a size fixed at creation; each
// call returns a buffer of its own. Only the snapshot's content boxes are drawn,
// and a reused buffer is cleared only where it was drawn before, so an empty
// snapshot costs no drawing. Any thread, one call at a time.
class LayerRenderer {
public:
    virtual ~LayerRenderer() = default;
    // None when no buffer could be had; `failure` then says why. A buffer with a
    // failure set means nothing could be drawn into it. `content` receives the
    // boxes drawn: the buffer is clear outside them.
    virtual std::shared_ptr<media::PixelBuffer> render(const LayerSnapshot& snapshot, PixelBoxes& content,
        std::string& failure)
        = 0;
    int width() const { return m_width; }
    int height() const { return m_height; }

protected:
    LayerRenderer(int width, int height) : m_width(width), m_height(height) { }
    int m_width;
    int m_height;
};

// QPainter on a QImage over the buffer.
class RasterLayerRenderer final : public LayerRenderer {
public:
    static std::unique_ptr<RasterLayerRenderer> make(int width, int height, std::string& failure);
    ~RasterLayerRenderer() override;
    std::shared_ptr<media::PixelBuffer> render(const LayerSnapshot& snapshot, PixelBoxes& content,
        std::string& failure) override;

    struct State;

private:
    RasterLayerRenderer(int width, int height, std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

class GLContext;

// OpenGL into a framebuffer object of the context, read back with glReadPixels.
// Shapes are drawn by a shader that measures each pixel's coverage as the raster
// renderer does, all of a run in one draw; label images stay uploaded while they
// are shown. The caller makes the context current on its thread around each call
// (under Xvfb the context is Mesa's software renderer).
class OpenGLLayerRenderer final : public LayerRenderer {
public:
    static std::unique_ptr<OpenGLLayerRenderer> make(std::shared_ptr<GLContext> context, int width, int height,
        std::string& failure);
    ~OpenGLLayerRenderer() override;
    std::shared_ptr<media::PixelBuffer> render(const LayerSnapshot& snapshot, PixelBoxes& content,
        std::string& failure) override;

    struct State;

private:
    OpenGLLayerRenderer(int width, int height, std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}
