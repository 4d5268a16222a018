#include "Platform/Graphics/GLContext.hpp"

#include "Platform/Graphics/GLContextState.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLFunctions>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform::graphics {

namespace {

thread_local GLContext* currentGLContext = nullptr;

// How long a thread waits for another to let go of a context it holds.
constexpr auto handOverWait = std::chrono::seconds(1);

// The contexts parked on this thread; released when the thread ends (while the
// application, and with it the display, still lives).
struct Parked {
    std::vector<std::shared_ptr<GLContext>> contexts;
    ~Parked()
    {
        for (auto& context : contexts) {
            if (QCoreApplication::instance()) {
                context->release();
            } else {
                // The display is gone: the context can neither be released nor
                // destroyed any more.
                new std::shared_ptr<GLContext>(std::move(context));
            }
        }
    }
};

thread_local Parked parkedHere;

bool onMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}

namespace {

// Serialises the makes: Qt sets up its OpenGL platform support on first use, and
// that set-up is not for two threads at once.
std::mutex& makeMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

// Whether a surface and context can be made on the calling thread. On X11 the
// offscreen surface is a pixel buffer of the X server (GLX or EGL), which needs no
// window and so no main thread, as long as the driver takes contexts on several
// threads. Elsewhere the surface may be a hidden window: main thread only.
bool buildsOffTheMainThread()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && QOpenGLContext::supportsThreadedOpenGL();
}

// What a make posted to the main thread hands back. The asker may have stopped
// waiting by the time it runs: the context then goes with the last holder.
struct PostedMake {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::shared_ptr<GLContext> made;
    std::string failure;
};

// How long a thread waits for the main thread to make a context for it. Bounded:
// the main thread may itself be waiting for the asking thread.
constexpr auto postedMakeWait = std::chrono::seconds(2);

}

std::shared_ptr<GLContext> GLContext::make(std::string& failure, const QSurfaceFormat& format)
{
    auto* app = QCoreApplication::instance();
    if (!app || !qobject_cast<QGuiApplication*>(app)) {
        failure = "No application to make an OpenGL context in.";
        return nullptr;
    }
    auto build = [format](std::string& failure) -> std::shared_ptr<GLContext> {
        std::lock_guard lock(makeMutex());
        auto state = std::make_unique<State>();
        state->surface = std::make_unique<QOffscreenSurface>();
        state->surface->setFormat(format);
        state->surface->create();
        state->context = std::make_unique<QOpenGLContext>();
        state->context->setFormat(format);
        const bool made = state->surface->isValid() && state->context->create();
        // The surface and the context's share group (which deletes itself later,
        // with its last context) belong to the main thread wherever they were made:
        // a thread that has ended by then would never run those deletions.
        auto* mainThread = QCoreApplication::instance()->thread();
        if (state->surface->thread() != mainThread)
            state->surface->moveToThread(mainThread);
        if (auto* group = state->context->shareGroup(); group && group->thread() != mainThread)
            group->moveToThread(mainThread);
        if (!made) {
            failure = "Cannot create OpenGL context object.";
            return nullptr;
        }
        // No thread owns the context until a caller makes it current.
        state->context->moveToThread(nullptr);
        return std::shared_ptr<GLContext>(new GLContext(std::move(state)));
    };
    if (onMainThread())
        return build(failure);
    bool here = false;
    {
        std::lock_guard lock(makeMutex());
        here = buildsOffTheMainThread();
    }
    if (here)
        return build(failure);
    // Never a blocking call into the main thread, which may be joining this one
    // (a display clock's stop does): a posted make and a bounded wait for it.
    auto posted = std::make_shared<PostedMake>();
    QMetaObject::invokeMethod(app, [posted, build] {
        std::string failure;
        auto made = build(failure);
        std::lock_guard lock(posted->mutex);
        posted->made = std::move(made);
        posted->failure = std::move(failure);
        posted->finished = true;
        posted->done.notify_all();
    }, Qt::QueuedConnection);
    std::unique_lock lock(posted->mutex);
    if (!posted->done.wait_for(lock, postedMakeWait, [&] { return posted->finished; })) {
        failure = "The main thread did not make the OpenGL context in time.";
        return nullptr;
    }
    failure = posted->failure;
    return posted->made;
}

GLContext::GLContext(std::unique_ptr<State> state) : m_state(std::move(state)) { }

QSurfaceFormat GLContext::format() const
{
    return m_state->context->format();
}

GLContext::~GLContext()
{
    if (currentGLContext == this)
        release();
    // The surface belongs to the main thread.
    if (!onMainThread() && QCoreApplication::instance()) {
        auto* surface = m_state->surface.release();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [surface] { delete surface; });
    }
}

bool GLContext::makeCurrent()
{
    auto me = std::this_thread::get_id();
    {
        std::unique_lock lock(m_state->mutex);
        if (m_state->holder == me && currentGLContext == this)
            return true;
        if (m_state->holder != std::thread::id() && m_state->holder != me) {
            m_state->wanted = true;
            if (!m_state->released.wait_for(lock, handOverWait, [&] { return m_state->holder == std::thread::id(); }))
                return false;
        }
        m_state->holder = me;
        m_state->parked = false;
        m_state->wanted = false;
    }
    auto* context = m_state->context.get();
    if (context->thread() != QThread::currentThread())
        context->moveToThread(QThread::currentThread());
    if (context->thread() != QThread::currentThread() || !context->makeCurrent(m_state->surface.get())) {
        std::lock_guard lock(m_state->mutex);
        m_state->holder = std::thread::id();
        m_state->released.notify_all();
        return false;
    }
    currentGLContext = this;
    return true;
}

void GLContext::release()
{
    auto* context = m_state->context.get();
    if (context->thread() == QThread::currentThread()) {
        context->doneCurrent();
        context->moveToThread(nullptr);
    }
    if (currentGLContext == this)
        currentGLContext = nullptr;
    std::lock_guard lock(m_state->mutex);
    if (m_state->holder == std::this_thread::get_id()) {
        m_state->holder = std::thread::id();
        m_state->parked = false;
        m_state->released.notify_all();
    }
}

void GLContext::park()
{
    if (currentGLContext != this)
        return;
    if (onMainThread()) {
        release();
        return;
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->parked = true;
    }
    auto self = shared_from_this();
    if (std::find(parkedHere.contexts.begin(), parkedHere.contexts.end(), self) == parkedHere.contexts.end())
        parkedHere.contexts.push_back(std::move(self));
}

bool GLContext::isParked() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->parked;
}

bool GLContext::isHeldElsewhere() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->holder != std::thread::id() && m_state->holder != std::this_thread::get_id();
}

void GLContext::releaseParked()
{
    auto& contexts = parkedHere.contexts;
    for (auto it = contexts.begin(); it != contexts.end();) {
        auto& context = *it;
        bool here, wanted;
        {
            std::lock_guard lock(context->m_state->mutex);
            here = context->m_state->holder == std::this_thread::get_id() && context->m_state->parked;
            wanted = context->m_state->wanted;
        }
        // Only this list holds a context whose owner is gone, and nothing can
        // take a new hold of it.
        if (here && !wanted && context.use_count() > 1) {
            ++it;
            continue;
        }
        if (here)
            context->release();
        it = contexts.erase(it);
    }
}

GLContext* GLContext::current()
{
    return currentGLContext;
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
