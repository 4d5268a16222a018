#pragma once

#include "Studio/Renderer/RendererRequest.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace studio {

// Follows renderer requests in the order added and sends the render of each one
// that ends with a render; a success takes that request and every earlier one out
// of the list, a request ending without a render only itself. It runs nothing.
//
// Any thread: the list is one cell under the queue's plain lock; the render is
// sent on the thread where the request ended, after the lock.
class RendererRequestQueue final : public std::enable_shared_from_this<RendererRequestQueue> {
public:
    using RenderSignal = platform::reactive::Signal<std::shared_ptr<Composition::Render>, platform::reactive::NoError>;

    static std::shared_ptr<RendererRequestQueue> make(std::optional<std::vector<std::shared_ptr<RendererRequest>>> requests = std::nullopt);

    std::vector<std::shared_ptr<RendererRequest>> requests() const;
    bool isEmpty() const { return requests().empty(); }
    // Lists the request at the end (once) and follows it until it ends.
    void add(const std::shared_ptr<RendererRequest>& request);
    void remove(const std::shared_ptr<RendererRequest>& request);
    void clear();

    const RenderSignal& render() const { return m_pipe.output; }

private:
    struct Observer;
    RendererRequestQueue();
    void didTerminate(const std::shared_ptr<RendererRequest>& request);

    struct State : sturdel::Synchronized<State> {
        sturdel::Atomic<std::vector<std::shared_ptr<Observer>>> observers { {}, lock() };
    };
    State m_synchronized;
    RenderSignal::Pipe m_pipe;
};

}
