#include "Platform/Graphics/GLContext.hpp"

#include "Platform/Graphics/GLContextState.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QOpenGLFunctions>
#include <QThread>

namespace platform::graphics {

namespace {

thread_local GLContext* currentContext = nullptr;

bool onMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}

std::shared_ptr<GLContext> GLContext::make(std::string& failure)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        failure = "No application to make an OpenGL context in.";
        return nullptr;
    }
    std::shared_ptr<GLContext> made;
    auto build = [&] {
        auto state = std::make_unique<State>();
        state->surface = std::make_unique<QOffscreenSurface>();
        state->surface->create();
        state->context = std::make_unique<QOpenGLContext>();
        if (!state->surface->isValid() || !state->context->create()) {
            failure = "Cannot create OpenGL context object.";
            return;
        }
        // No thread owns it until a caller makes it current.
        state->context->moveToThread(nullptr);
        made.reset(new GLContext(std::move(state)));
    };
    if (onMainThread())
        build();
    else
        QMetaObject::invokeMethod(app, build, Qt::BlockingQueuedConnection);
    return made;
}

GLContext::GLContext(std::unique_ptr<State> state) : m_state(std::move(state)) { }

GLContext::~GLContext()
{
    if (currentContext == this)
        release();
    // The surface belongs to the main thread.
    if (!onMainThread() && QCoreApplication::instance()) {
        auto* surface = m_state->surface.release();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [surface] { delete surface; });
    }
}

bool GLContext::makeCurrent()
{
    auto* context = m_state->context.get();
    if (context->thread() != QThread::currentThread())
        context->moveToThread(QThread::currentThread());
    if (context->thread() != QThread::currentThread() || !context->makeCurrent(m_state->surface.get()))
        return false;
    currentContext = this;
    return true;
}

void GLContext::release()
{
    auto* context = m_state->context.get();
    if (context->thread() == QThread::currentThread()) {
        context->doneCurrent();
        context->moveToThread(nullptr);
    }
    if (currentContext == this)
        currentContext = nullptr;
}

GLContext* GLContext::current()
{
    return currentContext;
}

unsigned GLContext::error()
{
    return m_state->context->functions()->glGetError();
}

std::string GLContext::rendererName()
{
    auto* name = m_state->context->functions()->glGetString(GL_RENDERER);
    return name ? reinterpret_cast<const char*>(name) : "";
}

}
