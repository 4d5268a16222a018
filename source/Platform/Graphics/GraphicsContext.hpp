#pragma once

#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Geometry.hpp"

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>

namespace platform::graphics {

class Image;

// Drawing with QPainter into a fresh bitmap, for code that draws pictures of its
// own (watermarks, icons). While a block draws, its context is the calling
// thread's current one, so helpers can find it; the previous one is restored
// afterwards. The painter's coordinates are y-up from the bottom-left unless
// the context is flipped (y down from the top-left, as widgets draw).
class GraphicsContext {
public:
    QPainter& painter() { return m_painter; }
    bool isFlipped() const { return m_flipped; }
    Size size() const { return m_size; }

    // The calling thread's current context, or nothing.
    static GraphicsContext* current();

    // A width × height image drawn by `block`, which gets the context and the
    // rectangle (0, 0, width, height). The empty image for a side ≤ 0 or a size
    // too large for a pixel buffer; the block then does not run.
    static std::shared_ptr<const Image> draw(int width, int height, std::shared_ptr<const ColorSpace> colorSpace,
        bool flipped, const std::function<void(GraphicsContext&, Rect)>& block);

    GraphicsContext(QImage& target, bool flipped);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

private:
    QPainter m_painter;
    bool m_flipped;
    Size m_size;
    GraphicsContext* m_previous;
};

// The image as a QImage (premultiplied ARGB32, converted, never reinterpreted).
QImage toQImage(const Image& image);
// The QImage's pixels as an image in 32ARGB byte order, tagged with the space.
std::shared_ptr<const Image> fromQImage(const QImage& image, std::shared_ptr<const ColorSpace> colorSpace);

}
