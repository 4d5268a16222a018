#pragma once

#include "Sturdel/Error.hpp"
#include "Vistrel/Interaction/Interaction.Manager.hpp"

#include <QSurfaceFormat>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::graphics {
class GLContext;
class OpenGLLayerRenderer;
}

namespace vistrel {

// The OpenGL support of the overlay renderer: error codes as errors, checked
// calls, and blocks run with a context current under one process-wide lock.
struct OpenGL {
    class Error final : public sturdel::Error {
    public:
        explicit Error(std::string reason) : m_reason(std::move(reason)) { }
        const std::string& reason() const { return m_reason; }
        std::string description() const override { return "unknown(reason: " + m_reason + ")"; }
        std::string domain() const override { return "OpenGL.Error"; }
        std::int64_t code() const override { return 0; }

    private:
        std::string m_reason;
    };

    enum class OGLErrorKind { invalidEnum, invalidValue, invalidOperation, outOfMemory, unknown };
    class OGLError final : public sturdel::Error {
    public:
        explicit OGLError(OGLErrorKind kind) : m_kind(kind) { }
        // None for GL_NO_ERROR.
        static std::optional<OGLError> make(std::uint32_t code);
        OGLErrorKind kind() const { return m_kind; }
        std::string description() const override;
        std::string domain() const override { return "OpenGL.OGLError"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }

    private:
        OGLErrorKind m_kind;
    };

    // The context's pixel format, preferred first: with alpha and multisampling;
    // the fallback asks for neither, which any OpenGL can give.
    static QSurfaceFormat preferredPixelFormat();
    static QSurfaceFormat fallbackPixelFormat();

    // Runs the block, then reads the context's error once; throws its OGLError.
    static void ogl(platform::graphics::GLContext& context, const std::function<void()>& block);
    // Under the process-wide lock: makes the context current, runs the block, and
    // makes the thread's previous context current again. A thread that had none
    // keeps this one parked (see GLContext::park); the main thread never does.
    template<typename Result>
    static Result atomic(platform::graphics::GLContext& context, const std::function<Result()>& block);
    static void atomicVoid(platform::graphics::GLContext& context, const std::function<void()>& block);
};

// Draws the snapshot with OpenGL into a framebuffer object and reads it back into
// a pooled 'BGRA' buffer of the root's pixel size (truncated). The context is made
// on the main thread and taken to the rendering thread, where it stays parked
// between calls.
class OpenGLInteractionRenderer final : public InteractionRenderer {
public:
    // Throws OpenGL.Error "Cannot create CGLContext object." without OpenGL.
    OpenGLInteractionRenderer(SnapshotSource source, petrin::Size pixelBounds);
    ~OpenGLInteractionRenderer() override;
    platform::graphics::CIImage render() override;

    const std::shared_ptr<platform::graphics::GLContext>& context() const { return m_context; }

private:
    SnapshotSource m_source;
    std::shared_ptr<platform::graphics::GLContext> m_context;
    std::unique_ptr<platform::graphics::OpenGLLayerRenderer> m_renderer;
};

template<typename Result>
Result OpenGL::atomic(platform::graphics::GLContext& context, const std::function<Result()>& block)
{
    std::optional<Result> result;
    atomicVoid(context, [&] { result.emplace(block()); });
    return std::move(*result);
}

}
