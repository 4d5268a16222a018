#pragma once

#include <QSurfaceFormat>

#include <memory>
#include <string>

namespace platform::graphics {

// An OpenGL context on an offscreen surface, usable on any thread. Made on the
// calling thread where the platform allows (X11: a pixel buffer of the server);
// elsewhere the make is posted to the main thread and waited for a while, never
// blocking on it (the main thread may be joining the caller). `makeCurrent` takes
// it to the calling thread, `release` lets go of it so another thread may take it
// next. One thread at a time; callers serialise.
//
// Taking a context costs a round trip to the X server, so a thread that renders
// again and again may `park` it: it stays current there after use. The thread
// lets go of it when it ends, and at its next `releaseParked` once nothing else
// holds the context or another thread waits for it.
class GLContext : public std::enable_shared_from_this<GLContext> {
public:
    // None when no OpenGL is available (no display for the offscreen surface) or
    // none of that format can be had.
    static std::shared_ptr<GLContext> make(std::string& failure, const QSurfaceFormat& format = QSurfaceFormat::defaultFormat());
    QSurfaceFormat format() const;
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // At once when it is current here already. When another thread holds it,
    // waits a while for that thread to let go; false when it does not.
    bool makeCurrent();
    // Not current on any thread afterwards.
    void release();
    // The context current on the calling thread, when it is one of ours.
    static GLContext* current();

    // Leaves the context current on the calling thread (current here) after use.
    // The main thread never keeps one: it is released at once.
    void park();
    bool isParked() const;
    // Whether a thread other than the caller's has it current.
    bool isHeldElsewhere() const;
    // Lets go of the contexts parked on the calling thread that nothing else
    // holds or that another thread waits for.
    static void releaseParked();

    // glGetError, once.
    unsigned error();
    std::string rendererName();

    struct State;
    State& state() { return *m_state; }

private:
    explicit GLContext(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}
