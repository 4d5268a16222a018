#include "Vistrel/Interaction/Interaction.Renderer.OpenGL.hpp"

#include "Platform/Graphics/GLContext.hpp"
#include "Platform/Graphics/LayerRenderer.hpp"
#include "Sturdel/Lock.hpp"
#include "Vistrel/Vistrel.hpp"

#include <cmath>

namespace vistrel {

using platform::graphics::GLContext;

namespace {

sturdel::Lock& processLock()
{
    static auto* lock = new sturdel::Lock();
    return *lock;
}

}

std::optional<OpenGL::OGLError> OpenGL::OGLError::make(std::uint32_t code)
{
    switch (code) {
    case 0: return std::nullopt;
    case 0x0500: return OGLError(OGLErrorKind::invalidEnum);
    case 0x0501: return OGLError(OGLErrorKind::invalidValue);
    case 0x0502: return OGLError(OGLErrorKind::invalidOperation);
    case 0x0505: return OGLError(OGLErrorKind::outOfMemory);
    default: return OGLError(OGLErrorKind::unknown);
    }
}

std::string OpenGL::OGLError::description() const
{
    static const char* const names[] = {"invalidEnum", "invalidValue", "invalidOperation", "outOfMemory", "unknown"};
    return names[int(m_kind)];
}

QSurfaceFormat OpenGL::preferredPixelFormat()
{
    QSurfaceFormat format;
    format.setAlphaBufferSize(8);
    format.setSamples(4);
    return format;
}

QSurfaceFormat OpenGL::fallbackPixelFormat()
{
    QSurfaceFormat format;
    format.setAlphaBufferSize(0);
    format.setSamples(0);
    return format;
}

void OpenGL::ogl(GLContext& context, const std::function<void()>& block)
{
    block();
    if (auto error = OGLError::make(context.error()))
        throw *error;
}

void OpenGL::atomicVoid(GLContext& context, const std::function<void()>& block)
{
    processLock().locked([&] {
        GLContext::releaseParked();
        GLContext* previous = GLContext::current();
        // A context left parked here is nobody's to restore.
        if (previous && previous != &context && previous->isParked()) {
            previous->release();
            previous = nullptr;
        }
        if (previous != &context && !context.makeCurrent())
            throw Error("Cannot make the OpenGL context current.");
        std::exception_ptr failure;
        try {
            block();
        } catch (...) {
            failure = std::current_exception();
        }
        if (GLContext::current() == &context) {
            bool restored = true;
            if (previous && previous != &context)
                restored = previous->makeCurrent();
            else if (!previous)
                // The thread had none: ours stays, so that the next block here
                // needs no switch (taking a context is a round trip to the X server).
                context.park();
            if (!restored)
                logError([] { return std::string("Failed to restore the original context inside atomic OpenGL block."); });
        }
        if (failure)
            std::rethrow_exception(failure);
    });
}

OpenGLInteractionRenderer::OpenGLInteractionRenderer(SnapshotSource source, petrin::Size pixelBounds)
    : m_source(std::move(source))
{
    std::string failure;
    m_context = GLContext::make(failure, OpenGL::preferredPixelFormat());
    if (!m_context)
        m_context = GLContext::make(failure, OpenGL::fallbackPixelFormat());
    if (!m_context)
        throw OpenGL::Error("Cannot create CGLContext object.");
    m_renderer = platform::graphics::OpenGLLayerRenderer::make(m_context, int(std::trunc(pixelBounds.width)),
        int(std::trunc(pixelBounds.height)), failure);
    if (!m_renderer)
        throw OpenGL::Error(failure);
}

OpenGLInteractionRenderer::~OpenGLInteractionRenderer()
{
    if (m_context->isHeldElsewhere()) {
        // Parked on the thread that rendered last: its objects go with the
        // context when that thread lets go of it.
        m_renderer.reset();
        return;
    }
    try {
        OpenGL::atomicVoid(*m_context, [&] {
            try {
                OpenGL::ogl(*m_context, [&] { m_renderer.reset(); });
            } catch (const sturdel::Error& error) {
                auto text = error.description();
                logError([text] { return "Failed to delete OpenGL frame buffer with error: " + text; });
            }
        });
    } catch (const sturdel::Error& error) {
        auto text = error.description();
        logError([text] { return "Failed to destroy CGLContext with error: " + text; });
    }
    m_renderer.reset();
    if (GLContext::current() == m_context.get() && m_context->isParked())
        m_context->release();
}

platform::graphics::CIImage OpenGLInteractionRenderer::render()
{
    auto snapshot = m_source();
    static const platform::graphics::LayerSnapshot nothing;
    const auto& shown = snapshot ? *snapshot : nothing;
    std::shared_ptr<platform::media::PixelBuffer> buffer;
    platform::graphics::PixelBoxes content;
    std::string failure;
    if (shown.contentBoxes(m_renderer->width(), m_renderer->height()).isEmpty()) {
        // Nothing to draw: a cleared buffer, without taking the context.
        buffer = m_renderer->render(shown, content, failure);
    } else {
        OpenGL::atomicVoid(*m_context, [&] {
            OpenGL::ogl(*m_context, [&] { buffer = m_renderer->render(shown, content, failure); });
        });
    }
    if (!buffer)
        throw OpenGL::Error(failure);
    // An incomplete frame buffer is logged, not thrown: the image goes out as it is.
    if (!failure.empty()) {
        logError([failure] { return failure; });
        content = {};
    }
    return platform::graphics::CIImage::withPixelBuffer(std::move(buffer), content);
}

}
