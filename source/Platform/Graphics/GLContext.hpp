#pragma once

#include <memory>
#include <string>

namespace platform::graphics {

// An OpenGL context on an offscreen surface, made on the main thread (creation
// hops there when asked elsewhere) and usable on any thread: `makeCurrent` takes
// it to the calling thread, `release` lets go of it so another thread may take it
// next. One thread at a time; callers serialise.
class GLContext {
public:
    // None when no OpenGL is available (no display for the offscreen surface).
    static std::shared_ptr<GLContext> make(std::string& failure);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool makeCurrent();
    // Not current on any thread afterwards.
    void release();
    // The context current on the calling thread, when it is one of ours.
    static GLContext* current();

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
