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

#include <cmath>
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

QRect toQRect(const Rect& r)
{
    return QRect(int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height));
}

// What each pooled buffer last had drawn on it, so reuse clears only that.
class DirtyBoxes {
public:
    // The box to clear before drawing into the buffer; a buffer never seen is clear.
    QRect take(const media::PixelBuffer* buffer, const QRect& next)
    {
        std::lock_guard guard(m_mutex);
        auto& box = m_boxes[buffer];
        QRect previous = box;
        box = next;
        return previous;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<const media::PixelBuffer*, QRect> m_boxes;
};

void clearBox(media::PixelBuffer& buffer, const QRect& box);

// A buffer from the pool, cleared where it was drawn before, and the box to draw
// now (empty for an empty snapshot); none when the pool gives no buffer.
std::shared_ptr<media::PixelBuffer> takeBuffer(media::PixelBufferPool& pool, DirtyBoxes& dirty,
    const LayerSnapshot& snapshot, QRect& next, std::string& failure)
{
    std::shared_ptr<media::PixelBuffer> buffer;
    if (pool.createPixelBuffer(buffer) != media::kCVReturnSuccess || !buffer) {
        failure = "Cannot create a pixel buffer from the pool.";
        return nullptr;
    }
    auto box = snapshot.contentBox();
    next = box.isNull() ? QRect() : toQRect(box);
    clearBox(*buffer, dirty.take(buffer.get(), next));
    return buffer;
}

void clearBox(media::PixelBuffer& buffer, const QRect& box)
{
    if (box.isEmpty())
        return;
    auto* base = static_cast<std::uint8_t*>(buffer.baseAddress());
    for (int y = box.top(); y <= box.bottom(); ++y)
        std::memset(base + std::size_t(y) * buffer.bytesPerRow() + std::size_t(box.left()) * 4, 0,
            std::size_t(box.width()) * 4);
}

}

void LayerRenderer::paint(QPainter& painter, const LayerSnapshot& snapshot, int pixelsHigh)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    double scale = snapshot.scale;
    for (const auto& item : snapshot.items) {
        QRectF target(item.rect.origin.x * scale, pixelsHigh - (item.rect.origin.y + item.rect.size.height) * scale,
            item.rect.size.width * scale, item.rect.size.height * scale);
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

std::shared_ptr<media::PixelBuffer> RasterLayerRenderer::render(const LayerSnapshot& snapshot, std::string& failure)
{
    QRect next;
    auto buffer = takeBuffer(*m_state->pool, m_state->dirty, snapshot, next, failure);
    if (!buffer || next.isEmpty())
        return buffer;
    // B,G,R,A bytes are Qt's premultiplied ARGB32 words on this machine. The image
    // covers the content box alone: Qt works on nothing else, and small images
    // stay on the calling thread (larger ones go to Qt's thread pool).
    auto* origin = static_cast<uchar*>(buffer->baseAddress()) + std::size_t(next.top()) * buffer->bytesPerRow()
        + std::size_t(next.left()) * 4;
    QImage image(origin, next.width(), next.height(), int(buffer->bytesPerRow()), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.translate(-next.left(), -next.top());
    paint(painter, snapshot, m_height);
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

std::shared_ptr<media::PixelBuffer> OpenGLLayerRenderer::render(const LayerSnapshot& snapshot, std::string& failure)
{
    QRect next;
    auto buffer = takeBuffer(*m_state->pool, m_state->dirty, snapshot, next, failure);
    if (!buffer || next.isEmpty())
        return buffer;
    if (!m_state->framebuffer) {
        m_state->framebuffer = std::make_unique<QOpenGLFramebufferObject>(m_width, m_height);
        m_state->device = std::make_unique<QOpenGLPaintDevice>(m_width, m_height);
    }
    auto* functions = m_state->context->state().context->functions();
    if (!m_state->framebuffer->isValid() || !m_state->framebuffer->bind()) {
        // Nothing drawn; the buffer goes out as it is.
        failure = "Failed to render with OpenGL: unexpected frame buffer status.";
        return buffer;
    }
    functions->glViewport(0, 0, m_width, m_height);
    {
        QPainter painter(m_state->device.get());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(next, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipRect(next);
        paint(painter, snapshot, m_height);
    }
    // GL rows run bottom up; the buffer's top row comes first.
    functions->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    auto* base = static_cast<std::uint8_t*>(buffer->baseAddress());
    for (int y = next.top(); y <= next.bottom(); ++y)
        functions->glReadPixels(next.left(), m_height - 1 - y, next.width(), 1, GL_BGRA, GL_UNSIGNED_BYTE,
            base + std::size_t(y) * buffer->bytesPerRow() + std::size_t(next.left()) * 4);
    m_state->framebuffer->release();
    return buffer;
}

}
