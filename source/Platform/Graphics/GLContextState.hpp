#pragma once

// The Qt objects behind a GLContext, for this layer's OpenGL code only.

#include "Platform/Graphics/GLContext.hpp"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <memory>

namespace platform::graphics {

struct GLContext::State {
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
};

}
