#include "Platform/Graphics/LayerRenderer.hpp"

#include "Platform/Graphics/GLContextState.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/PixelFormat.hpp"

#include <QImage>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace platform::graphics {

namespace {

std::shared_ptr<media::PixelBufferPool> makePool(int width, int height, std::string& failure)
{
    media::Dictionary attributes {{media::kCVPixelBufferWidthKey, width}, {media::kCVPixelBufferHeightKey, height},
        {media::kCVPixelBufferPixelFormatTypeKey, media::kCVPixelFormatType_32BGRA}};
    std::shared_ptr<media::PixelBufferPool> pool;
    if (width <= 0 || height <= 0 || media::PixelBufferPool::create(nullptr, &attributes, pool) != media::kCVReturnSuccess
        || !pool) {
        failure = "Cannot create a pixel buffer pool of " + std::to_string(width) + "x" + std::to_string(height) + ".";
        return nullptr;
    }
    return pool;
}

// What each pooled buffer last had drawn on it, so reuse clears only that.
class DirtyBoxes {
public:
    // The boxes to clear before drawing into the buffer; a buffer never seen is clear.
    PixelBoxes take(const media::PixelBuffer* buffer, const PixelBoxes& next)
    {
        std::lock_guard guard(m_mutex);
        auto& boxes = m_boxes[buffer];
        PixelBoxes previous = boxes;
        boxes = next;
        return previous;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<const media::PixelBuffer*, PixelBoxes> m_boxes;
};

void clearBox(media::PixelBuffer& buffer, const PixelBox& box)
{
    auto* base = static_cast<std::uint8_t*>(buffer.baseAddress());
    for (int y = box.y; y < box.maxY(); ++y)
        std::memset(base + std::size_t(y) * buffer.bytesPerRow() + std::size_t(box.x) * 4, 0, std::size_t(box.width) * 4);
}

// A buffer from the pool, cleared where it was drawn before, and the boxes to draw
// now (none for an empty snapshot); no buffer when the pool gives none.
std::shared_ptr<media::PixelBuffer> takeBuffer(media::PixelBufferPool& pool, DirtyBoxes& dirty,
    const LayerSnapshot& snapshot, int width, int height, PixelBoxes& next, std::string& failure)
{
    std::shared_ptr<media::PixelBuffer> buffer;
    if (pool.createPixelBuffer(buffer) != media::kCVReturnSuccess || !buffer) {
        failure = "Cannot create a pixel buffer from the pool.";
        return nullptr;
    }
    next = snapshot.contentBoxes(width, height);
    for (const auto& box : dirty.take(buffer.get(), next))
        clearBox(*buffer, box);
    return buffer;
}

// Where an item is painted in a renderer `pixelsHigh` tall: pixels, y down.
QRectF targetOf(const LayerItem& item, double scale, int pixelsHigh)
{
    return QRectF(item.rect.origin.x * scale, pixelsHigh - (item.rect.origin.y + item.rect.size.height) * scale,
        item.rect.size.width * scale, item.rect.size.height * scale);
}

// How far a point lies outside a filled oval or rounded rectangle (negative
// inside), in pixels, for the point relative to the shape's centre.
double ovalDistance(double x, double y, double rx, double ry)
{
    // The implicit function over its gradient: exact for circles, close to the
    // edge for ellipses, which is all that antialiasing reads.
    double f = x * x / (rx * rx) + y * y / (ry * ry) - 1;
    double gx = 2 * x / (rx * rx);
    double gy = 2 * y / (ry * ry);
    double gradient = std::sqrt(gx * gx + gy * gy);
    return gradient > 1e-12 ? f / gradient : -std::min(rx, ry);
}

double roundedRectangleDistance(double x, double y, double halfWidth, double halfHeight, double radius)
{
    double qx = std::abs(x) - (halfWidth - radius);
    double qy = std::abs(y) - (halfHeight - radius);
    double outside = std::sqrt(std::max(qx, 0.0) * std::max(qx, 0.0) + std::max(qy, 0.0) * std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// How far from the centre a row of a shape reaches horizontally when the shape
// is grown (`by` > 0) or shrunk (`by` < 0) by `by` pixels; negative when the row
// misses it. Grown by half a pixel it bounds every pixel the fill touches, shrunk
// by half a pixel every pixel it covers wholly.
double rowReach(bool oval, double dy, double rx, double ry, double radius, double by)
{
    if (oval) {
        double a = rx + by, b = ry + by;
        if (a <= 0 || b <= 0 || std::abs(dy) >= b)
            return -1;
        return a * std::sqrt(1 - dy * dy / (b * b));
    }
    double r = radius + by;
    double qy = std::abs(dy) - (ry - radius);
    if (r < 0)
        return qy <= r ? rx - radius + r : -1;
    if (qy <= 0)
        return rx - radius + r;
    if (qy >= r)
        return -1;
    return rx - radius + std::sqrt(r * r - qy * qy);
}

// Fills an oval or a rounded rectangle, antialiased by the distance of each
// pixel's centre to the edge, source-over into premultiplied B,G,R,A bytes. Qt's
// raster engine hands antialiased fills of more than a few spans to its GUI
// thread pool and waits for it, which on a busy machine costs far more than
// these few thousand pixels. Only a row's edge pixels are measured; those
// wholly inside take the colour as it is.
void fillShape(media::PixelBuffer& buffer, const LayerItem& item, const QRectF& target, double radius)
{
    if (!(target.width() > 0 && target.height() > 0))
        return;
    double alpha = std::clamp(item.alpha * item.opacity, 0.0, 1.0) * 255;
    if (alpha <= 0)
        return;
    // Premultiplied B, G, R, A.
    const double colour[4] = {std::clamp(item.blue, 0.0, 1.0) * alpha, std::clamp(item.green, 0.0, 1.0) * alpha,
        std::clamp(item.red, 0.0, 1.0) * alpha, alpha};
    std::uint8_t whole[4];
    for (int c = 0; c < 4; ++c)
        whole[c] = std::uint8_t(std::lround(colour[c]));
    const int keepWhole = 255 - whole[3];

    double cx = target.center().x(), cy = target.center().y();
    double rx = target.width() / 2, ry = target.height() / 2;
    radius = std::clamp(radius, 0.0, std::min(rx, ry));
    bool oval = item.kind == LayerItem::Kind::oval;
    int y0 = std::max(0, int(std::floor(target.top())));
    int y1 = std::min(buffer.height(), int(std::ceil(target.bottom())));
    auto* base = static_cast<std::uint8_t*>(buffer.baseAddress());
    auto edge = [&](std::uint8_t* pixel, double dx, double dy) {
        double distance = oval ? ovalDistance(dx, dy, rx, ry) : roundedRectangleDistance(dx, dy, rx, ry, radius);
        double coverage = std::clamp(0.5 - distance, 0.0, 1.0);
        if (coverage <= 0)
            return;
        double keep = 1 - colour[3] * coverage / 255;
        for (int c = 0; c < 4; ++c)
            pixel[c] = std::uint8_t(std::min(255.0, colour[c] * coverage + pixel[c] * keep + 0.5));
    };
    for (int y = y0; y < y1; ++y) {
        double dy = y + 0.5 - cy;
        double outer = rowReach(oval, dy, rx, ry, radius, 0.5);
        if (outer < 0)
            continue;
        double inner = rowReach(oval, dy, rx, ry, radius, -0.5);
        // Pixels whose centres lie within the reaches.
        int x0 = std::max(0, int(std::ceil(cx - outer - 0.5)));
        int x1 = std::min(buffer.width(), int(std::floor(cx + outer - 0.5)) + 1);
        int i0 = x1, i1 = x1;
        if (inner >= 0) {
            i0 = std::clamp(int(std::ceil(cx - inner - 0.5)), x0, x1);
            i1 = std::clamp(int(std::floor(cx + inner - 0.5)) + 1, i0, x1);
        }
        auto* row = base + std::size_t(y) * buffer.bytesPerRow();
        for (int x = x0; x < i0; ++x)
            edge(row + std::size_t(x) * 4, x + 0.5 - cx, dy);
        for (int x = i0; x < i1; ++x) {
            auto* pixel = row + std::size_t(x) * 4;
            for (int c = 0; c < 4; ++c)
                pixel[c] = std::uint8_t(whole[c] + (pixel[c] * keepWhole + 127) / 255);
        }
        for (int x = i1; x < x1; ++x)
            edge(row + std::size_t(x) * 4, x + 0.5 - cx, dy);
    }
}
}

void LayerRenderer::paint(QPainter& painter, const LayerSnapshot& snapshot, int pixelsHigh)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    double scale = snapshot.scale;
    for (const auto& item : snapshot.items) {
        QRectF target = targetOf(item, scale, pixelsHigh);
        painter.setOpacity(item.opacity);
        QColor colour = QColor::fromRgbF(float(item.red), float(item.green), float(item.blue), float(item.alpha));
        switch (item.kind) {
        case LayerItem::Kind::oval: {
            QPainterPath path;
            path.addEllipse(target);
            painter.fillPath(path, colour);
            break;
        }
        case LayerItem::Kind::roundedRectangle: {
            QPainterPath path;
            path.addRoundedRect(target, item.cornerRadius * scale, item.cornerRadius * scale);
            painter.fillPath(path, colour);
            break;
        }
        case LayerItem::Kind::image:
            if (item.image)
                painter.drawImage(target, *item.image);
            break;
        }
    }
    painter.setOpacity(1);
}

struct RasterLayerRenderer::State {
    std::shared_ptr<media::PixelBufferPool> pool;
    DirtyBoxes dirty;
};

RasterLayerRenderer::RasterLayerRenderer(int width, int height, std::unique_ptr<State> state)
    : LayerRenderer(width, height), m_state(std::move(state))
{
}

RasterLayerRenderer::~RasterLayerRenderer() = default;

std::unique_ptr<RasterLayerRenderer> RasterLayerRenderer::make(int width, int height, std::string& failure)
{
    auto state = std::make_unique<State>();
    state->pool = makePool(width, height, failure);
    if (!state->pool)
        return nullptr;
    return std::unique_ptr<RasterLayerRenderer>(new RasterLayerRenderer(width, height, std::move(state)));
}

std::shared_ptr<media::PixelBuffer> RasterLayerRenderer::render(const LayerSnapshot& snapshot, PixelBoxes& content,
    std::string& failure)
{
    auto buffer = takeBuffer(*m_state->pool, m_state->dirty, snapshot, m_width, m_height, content, failure);
    if (!buffer || content.isEmpty())
        return buffer;
    // Shapes are filled here; images go through a painter over the boxes' bounds
    // (B,G,R,A bytes are Qt's premultiplied ARGB32 words on this machine). Each
    // item lies inside its box, so nothing else is touched and the rest of the
    // buffer stays clear. Items are drawn in their order, the painter writing
    // straight into the buffer between the fills.
    std::optional<QImage> image;
    std::optional<QPainter> painter;
    for (const auto& item : snapshot.items) {
        QRectF target = targetOf(item, snapshot.scale, m_height);
        if (item.kind != LayerItem::Kind::image) {
            double radius = item.kind == LayerItem::Kind::roundedRectangle ? item.cornerRadius * snapshot.scale : 0;
            fillShape(*buffer, item, target, radius);
            continue;
        }
        if (!item.image)
            continue;
        if (!painter) {
            auto bounds = content.bounds();
            auto* origin = static_cast<uchar*>(buffer->baseAddress()) + std::size_t(bounds.y) * buffer->bytesPerRow()
                + std::size_t(bounds.x) * 4;
            image.emplace(origin, bounds.width, bounds.height, int(buffer->bytesPerRow()), QImage::Format_ARGB32_Premultiplied);
            painter.emplace(&*image);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->translate(-bounds.x, -bounds.y);
        }
        painter->setOpacity(item.opacity);
        painter->drawImage(target, *item.image);
    }
    return buffer;
}

struct OpenGLLayerRenderer::State {
    std::shared_ptr<GLContext> context;
    std::shared_ptr<media::PixelBufferPool> pool;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
    std::unique_ptr<QOpenGLPaintDevice> device;
    DirtyBoxes dirty;
};

OpenGLLayerRenderer::OpenGLLayerRenderer(int width, int height, std::unique_ptr<State> state)
    : LayerRenderer(width, height), m_state(std::move(state))
{
}

OpenGLLayerRenderer::~OpenGLLayerRenderer()
{
    // GL objects are deleted while the context is current (the caller's teardown);
    // otherwise they go with the context itself.
    if (GLContext::current() == m_state->context.get()) {
        m_state->device.reset();
        m_state->framebuffer.reset();
    } else {
        m_state->device.release();
        m_state->framebuffer.release();
    }
}

std::unique_ptr<OpenGLLayerRenderer> OpenGLLayerRenderer::make(std::shared_ptr<GLContext> context, int width, int height,
    std::string& failure)
{
    auto state = std::make_unique<State>();
    state->context = std::move(context);
    state->pool = makePool(width, height, failure);
    if (!state->pool)
        return nullptr;
    return std::unique_ptr<OpenGLLayerRenderer>(new OpenGLLayerRenderer(width, height, std::move(state)));
}

std::shared_ptr<media::PixelBuffer> OpenGLLayerRenderer::render(const LayerSnapshot& snapshot, PixelBoxes& content,
    std::string& failure)
{
    auto buffer = takeBuffer(*m_state->pool, m_state->dirty, snapshot, m_width, m_height, content, failure);
    if (!buffer || content.isEmpty())
        return buffer;
    if (!m_state->framebuffer) {
        m_state->framebuffer = std::make_unique<QOpenGLFramebufferObject>(m_width, m_height);
        m_state->device = std::make_unique<QOpenGLPaintDevice>(m_width, m_height);
        // The framebuffer's rows in the buffer's order (top row first), so that a
        // box reads back in one call.
        m_state->device->setPaintFlipped(true);
    }
    auto* functions = m_state->context->state().context->functions();
    if (!m_state->framebuffer->isValid() || !m_state->framebuffer->bind()) {
        // Nothing drawn; the buffer goes out as it is.
        failure = "Failed to render with OpenGL: unexpected frame buffer status.";
        return buffer;
    }
    functions->glViewport(0, 0, m_width, m_height);
    {
        // The framebuffer keeps earlier frames; only the boxes are cleared and read.
        QPainter painter(m_state->device.get());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const auto& box : content)
            painter.fillRect(QRect(box.x, box.y, box.width, box.height), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paint(painter, snapshot, m_height);
    }
    functions->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    functions->glPixelStorei(GL_PACK_ROW_LENGTH, GLint(buffer->bytesPerRow() / 4));
    auto* base = static_cast<std::uint8_t*>(buffer->baseAddress());
    for (const auto& box : content)
        functions->glReadPixels(box.x, box.y, box.width, box.height, GL_BGRA, GL_UNSIGNED_BYTE,
            base + std::size_t(box.y) * buffer->bytesPerRow() + std::size_t(box.x) * 4);
    functions->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    m_state->framebuffer->release();
    return buffer;
}

}
