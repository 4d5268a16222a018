#include "Platform/Graphics/LayerRenderer.hpp"

#include "Platform/Graphics/GLContextState.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/PixelFormat.hpp"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstddef>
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

}

// Named, not anonymous: the renderers' State holds it.
namespace detail {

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

}

using detail::DirtyBoxes;

namespace {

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

namespace {

// Shapes are drawn as quads whose fragments take the coverage of the shape at
// their centre, measured as the raster renderer measures it, so that both agree.
// Positions are in pixels, y down; the framebuffer's row r is the image's row r
// (top first), so that a box reads back in one call.
constexpr const char* shapeVertexShader = R"(#version 120
uniform vec2 viewport;
attribute vec2 position;
attribute vec4 colour;
attribute vec4 shape;
attribute float radius;
varying vec4 vColour;
varying vec4 vShape;
varying float vRadius;
void main() {
    vColour = colour;
    vShape = shape;
    vRadius = radius;
    gl_Position = vec4(position / viewport * 2.0 - 1.0, 0.0, 1.0);
}
)";

// `vShape`: centre and half sizes in pixels; `vRadius` < 0 for an oval, else the
// corner radius. `vColour` is premultiplied.
constexpr const char* shapeFragmentShader = R"(#version 120
varying vec4 vColour;
varying vec4 vShape;
varying float vRadius;
void main() {
    vec2 p = gl_FragCoord.xy - vShape.xy;
    vec2 h = vShape.zw;
    float d;
    if (vRadius < 0.0) {
        vec2 g = 2.0 * p / (h * h);
        float f = dot(p / h, p / h) - 1.0;
        float gradient = length(g);
        d = gradient > 1e-12 ? f / gradient : -min(h.x, h.y);
    } else {
        vec2 q = abs(p) - (h - vRadius);
        d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vRadius;
    }
    gl_FragColor = vColour * clamp(0.5 - d, 0.0, 1.0);
}
)";

constexpr const char* imageVertexShader = R"(#version 120
uniform vec2 viewport;
attribute vec2 position;
attribute vec2 coordinate;
varying vec2 vCoordinate;
void main() {
    vCoordinate = coordinate;
    gl_Position = vec4(position / viewport * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* imageFragmentShader = R"(#version 120
uniform sampler2D image;
uniform float opacity;
varying vec2 vCoordinate;
void main() {
    gl_FragColor = texture2D(image, vCoordinate) * opacity;
}
)";

GLuint compile(QOpenGLFunctions& gl, const char* vertex, const char* fragment, std::string& failure)
{
    auto stage = [&](GLenum type, const char* text) -> GLuint {
        GLuint shader = gl.glCreateShader(type);
        gl.glShaderSource(shader, 1, &text, nullptr);
        gl.glCompileShader(shader);
        GLint ok = 0;
        gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[512] = {};
            gl.glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
            failure = std::string("Cannot compile an OpenGL shader: ") + log;
            gl.glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    GLuint v = stage(GL_VERTEX_SHADER, vertex);
    GLuint f = v ? stage(GL_FRAGMENT_SHADER, fragment) : 0;
    if (!f) {
        if (v)
            gl.glDeleteShader(v);
        return 0;
    }
    GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, v);
    gl.glAttachShader(program, f);
    // Fixed locations, so that one vertex layout serves each draw.
    gl.glBindAttribLocation(program, 0, "position");
    gl.glBindAttribLocation(program, 1, "colour");
    gl.glBindAttribLocation(program, 1, "coordinate");
    gl.glBindAttribLocation(program, 2, "shape");
    gl.glBindAttribLocation(program, 3, "radius");
    gl.glLinkProgram(program);
    gl.glDeleteShader(v);
    gl.glDeleteShader(f);
    GLint ok = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        failure = "Cannot link an OpenGL program.";
        gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

}

// Named, not anonymous: the renderers' State holds it.
namespace detail {

// One vertex of a shape quad: position, premultiplied colour, centre and half
// sizes, corner radius (< 0 for an oval).
struct ShapeVertex {
    float x, y;
    float colour[4];
    float shape[4];
    float radius;
};

}

using detail::ShapeVertex;

namespace {

struct ImageVertex {
    float x, y;
    float u, v;
};

}

struct OpenGLLayerRenderer::State {
    std::shared_ptr<GLContext> context;
    std::shared_ptr<media::PixelBufferPool> pool;
    DirtyBoxes dirty;
    bool prepared = false;
    // Why the programs could not be made; empty when they were.
    std::string setupFailure;
    GLuint framebuffer = 0;
    GLuint target = 0;
    GLuint shapeProgram = 0;
    GLuint imageProgram = 0;
    GLint shapeViewport = -1;
    GLint imageViewport = -1;
    GLint imageOpacity = -1;
    GLint imageSampler = -1;
    GLuint vertices = 0;
    // Label images stay uploaded while they are shown; an image is immutable, so
    // one still alive at the same address is the same image.
    struct Texture {
        std::weak_ptr<const QImage> image;
        GLuint name = 0;
        bool used = false;
    };
    std::unordered_map<const QImage*, Texture> textures;
    std::vector<ShapeVertex> shapeVertices;

    bool prepare(QOpenGLFunctions& gl, int width, int height, std::string& failure);
    GLuint texture(QOpenGLFunctions& gl, const std::shared_ptr<const QImage>& image);
    void dropUnusedTextures(QOpenGLFunctions& gl);
    void deleteObjects(QOpenGLFunctions& gl);
};

bool OpenGLLayerRenderer::State::prepare(QOpenGLFunctions& gl, int width, int height, std::string& failure)
{
    if (prepared) {
        failure = setupFailure;
        return framebuffer != 0;
    }
    prepared = true;
    shapeProgram = compile(gl, shapeVertexShader, shapeFragmentShader, setupFailure);
    imageProgram = shapeProgram ? compile(gl, imageVertexShader, imageFragmentShader, setupFailure) : 0;
    failure = setupFailure;
    if (!imageProgram)
        return false;
    shapeViewport = gl.glGetUniformLocation(shapeProgram, "viewport");
    imageViewport = gl.glGetUniformLocation(imageProgram, "viewport");
    imageOpacity = gl.glGetUniformLocation(imageProgram, "opacity");
    imageSampler = gl.glGetUniformLocation(imageProgram, "image");
    gl.glGenBuffers(1, &vertices);
    // Handed over as B,G,R,A bytes, so that the driver keeps that order and
    // reading back in it is a copy.
    gl.glGenTextures(1, &target);
    gl.glBindTexture(GL_TEXTURE_2D, target);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // Cleared once; afterwards only the boxes drawn are cleared.
        gl.glViewport(0, 0, width, height);
        gl.glClearColor(0, 0, 0, 0);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, QOpenGLContext::currentContext()->defaultFramebufferObject());
    if (!complete) {
        gl.glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
    }
    return framebuffer != 0;
}

GLuint OpenGLLayerRenderer::State::texture(QOpenGLFunctions& gl, const std::shared_ptr<const QImage>& image)
{
    auto& entry = textures[image.get()];
    entry.used = true;
    if (entry.name && entry.image.lock() == image)
        return entry.name;
    if (!entry.name)
        gl.glGenTextures(1, &entry.name);
    entry.image = image;
    gl.glBindTexture(GL_TEXTURE_2D, entry.name);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Premultiplied ARGB32 words are B,G,R,A bytes on this machine.
    QImage pixels = image->format() == QImage::Format_ARGB32_Premultiplied
        ? *image
        : image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pixels.bytesPerLine() / 4));
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width(), pixels.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
        pixels.constBits());
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return entry.name;
}

void OpenGLLayerRenderer::State::dropUnusedTextures(QOpenGLFunctions& gl)
{
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.used) {
            it->second.used = false;
            ++it;
            continue;
        }
        gl.glDeleteTextures(1, &it->second.name);
        it = textures.erase(it);
    }
}

void OpenGLLayerRenderer::State::deleteObjects(QOpenGLFunctions& gl)
{
    for (auto& [image, entry] : textures)
        gl.glDeleteTextures(1, &entry.name);
    textures.clear();
    if (framebuffer)
        gl.glDeleteFramebuffers(1, &framebuffer);
    if (target)
        gl.glDeleteTextures(1, &target);
    if (vertices)
        gl.glDeleteBuffers(1, &vertices);
    if (shapeProgram)
        gl.glDeleteProgram(shapeProgram);
    if (imageProgram)
        gl.glDeleteProgram(imageProgram);
    framebuffer = target = vertices = shapeProgram = imageProgram = 0;
}

OpenGLLayerRenderer::OpenGLLayerRenderer(int width, int height, std::unique_ptr<State> state)
    : LayerRenderer(width, height), m_state(std::move(state))
{
}

OpenGLLayerRenderer::~OpenGLLayerRenderer()
{
    // GL objects are deleted while the context is current (the caller's teardown);
    // otherwise they go with the context itself.
    if (GLContext::current() == m_state->context.get())
        m_state->deleteObjects(*m_state->context->state().context->functions());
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
    auto& state = *m_state;
    auto& gl = *state.context->state().context->functions();
    std::string setup;
    if (!state.prepare(gl, m_width, m_height, setup)) {
        // Nothing drawn; the buffer goes out as it is.
        failure = setup.empty() ? "Failed to render with OpenGL: unexpected frame buffer status." : setup;
        return buffer;
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, state.framebuffer);
    gl.glViewport(0, 0, m_width, m_height);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_STENCIL_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    gl.glBindBuffer(GL_ARRAY_BUFFER, state.vertices);
    gl.glEnableVertexAttribArray(0);
    gl.glEnableVertexAttribArray(1);
    const float viewport[2] = {float(m_width), float(m_height)};
    auto drawShapes = [&] {
        gl.glUseProgram(state.shapeProgram);
        gl.glUniform2fv(state.shapeViewport, 1, viewport);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(state.shapeVertices.size() * sizeof(ShapeVertex)),
            state.shapeVertices.data(), GL_STREAM_DRAW);
        gl.glEnableVertexAttribArray(2);
        gl.glEnableVertexAttribArray(3);
        gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex),
            reinterpret_cast<const void*>(offsetof(ShapeVertex, x)));
        gl.glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex),
            reinterpret_cast<const void*>(offsetof(ShapeVertex, colour)));
        gl.glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex),
            reinterpret_cast<const void*>(offsetof(ShapeVertex, shape)));
        gl.glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex),
            reinterpret_cast<const void*>(offsetof(ShapeVertex, radius)));
        gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(state.shapeVertices.size()));
        gl.glDisableVertexAttribArray(2);
        gl.glDisableVertexAttribArray(3);
    };
    auto addQuad = [&](ShapeVertex vertex, float x0, float y0, float x1, float y1) {
        for (auto [x, y] : {std::pair {x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}}) {
            vertex.x = x;
            vertex.y = y;
            state.shapeVertices.push_back(vertex);
        }
    };

    // The framebuffer keeps earlier frames; only the boxes drawn now are cleared
    // (in one draw, without blending: a scissored clear is a draw each) and read.
    state.shapeVertices.clear();
    for (const auto& box : content)
        addQuad(ShapeVertex {}, float(box.x), float(box.y), float(box.maxX()), float(box.maxY()));
    gl.glDisable(GL_BLEND);
    drawShapes();
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    // Items in their order: runs of shapes in one draw, each image in one.
    const auto& items = snapshot.items;
    std::size_t next = 0;
    while (next < items.size()) {
        if (items[next].kind != LayerItem::Kind::image) {
            state.shapeVertices.clear();
            for (; next < items.size() && items[next].kind != LayerItem::Kind::image; ++next) {
                const auto& item = items[next];
                QRectF rect = targetOf(item, snapshot.scale, m_height);
                double alpha = std::clamp(item.alpha * item.opacity, 0.0, 1.0);
                if (!(rect.width() > 0 && rect.height() > 0) || alpha <= 0)
                    continue;
                float rx = float(rect.width() / 2), ry = float(rect.height() / 2);
                float radius = -1;
                if (item.kind == LayerItem::Kind::roundedRectangle)
                    radius = float(std::clamp(item.cornerRadius * snapshot.scale, 0.0, double(std::min(rx, ry))));
                ShapeVertex vertex {0, 0,
                    {float(std::clamp(item.red, 0.0, 1.0) * alpha), float(std::clamp(item.green, 0.0, 1.0) * alpha),
                        float(std::clamp(item.blue, 0.0, 1.0) * alpha), float(alpha)},
                    {float(rect.center().x()), float(rect.center().y()), rx, ry}, radius};
                // A pixel beyond the edge, for the antialiased rim.
                addQuad(vertex, float(rect.left() - 1), float(rect.top() - 1), float(rect.right() + 1),
                    float(rect.bottom() + 1));
            }
            if (!state.shapeVertices.empty())
                drawShapes();
            continue;
        }
        const auto& item = items[next++];
        QRectF rect = targetOf(item, snapshot.scale, m_height);
        if (!item.image || item.image->isNull() || !(rect.width() > 0 && rect.height() > 0) || item.opacity <= 0)
            continue;
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, state.texture(gl, item.image));
        float x0 = float(rect.left()), x1 = float(rect.right()), y0 = float(rect.top()), y1 = float(rect.bottom());
        // Texture rows run from the image's top, as the framebuffer's do.
        const ImageVertex quad[6] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y0, 0, 0}, {x1, y1, 1, 1},
            {x0, y1, 0, 1}};
        gl.glUseProgram(state.imageProgram);
        gl.glUniform2fv(state.imageViewport, 1, viewport);
        gl.glUniform1f(state.imageOpacity, float(std::clamp(item.opacity, 0.0, 1.0)));
        gl.glUniform1i(state.imageSampler, 0);
        gl.glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
        gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImageVertex),
            reinterpret_cast<const void*>(offsetof(ImageVertex, x)));
        gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImageVertex),
            reinterpret_cast<const void*>(offsetof(ImageVertex, u)));
        gl.glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    gl.glDisableVertexAttribArray(0);
    gl.glDisableVertexAttribArray(1);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glUseProgram(0);
    gl.glDisable(GL_BLEND);
    state.dropUnusedTextures(gl);

    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, GLint(buffer->bytesPerRow() / 4));
    auto* base = static_cast<std::uint8_t*>(buffer->baseAddress());
    for (const auto& box : content)
        gl.glReadPixels(box.x, box.y, box.width, box.height, GL_BGRA, GL_UNSIGNED_BYTE,
            base + std::size_t(box.y) * buffer->bytesPerRow() + std::size_t(box.x) * 4);
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return buffer;
}

}
