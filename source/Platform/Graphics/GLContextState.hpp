#pragma once

// The Qt objects behind a GLContext, for this layer's OpenGL code only.

#include "Platform/Graphics/GLContext.hpp"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::graphics {

struct GLContext::State {
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;

    // Which thread has the context current (none when no thread has), whether it
    // keeps it parked, and whether another thread waits for it.
    mutable std::mutex mutex;
    std::condition_variable released;
    std::thread::id holder;
    bool parked = false;
    bool wanted = false;
};

}
