#pragma once

#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Request.hpp"
#include "Studio/Studio/Track.hpp"

#include <cstdint>
#include <memory>

namespace studio {

class RendererCache;

// Renders one frame of a composition on its operation's thread: every track at the
// frame's time, composed bottom-up in track order and cropped to the composition's
// pixels. Any thread; the render is a cell under the request's own plain lock.
class RendererRequest final : public Request {
public:
    using ResultSignal = platform::reactive::Signal<std::shared_ptr<Composition::Render>, platform::reactive::NoError>;

    // With a render the request is finished at once.
    static std::shared_ptr<RendererRequest> make(std::shared_ptr<Composition> composition, std::int64_t frame, double time,
        std::shared_ptr<RendererCache> cache = nullptr, std::shared_ptr<Composition::Render> render = nullptr);

    const std::shared_ptr<Composition>& composition() const { return m_composition; }
    std::int64_t frame() const { return m_frame; }
    double time() const { return m_time; }
    const std::shared_ptr<RendererCache>& cache() const { return m_cache; }
    std::shared_ptr<Composition::Render> render() const { return m_synchronized.render.get(); }

    // One fresh render when rendering succeeds; completes when the request
    // finishes, is interrupted when it is cancelled.
    const ResultSignal& result() const { return m_pipe.output; }

    void operate() override;

    // The renders stacked bottom-up over a clear canvas and cropped to the
    // composition's pixels; none without renders.
    static std::shared_ptr<Composition::Render> merge(const Composition& composition, const std::vector<std::shared_ptr<Track::Render>>& renders);

protected:
    void didFinish() override;
    void didCancel() override;

private:
    RendererRequest(std::shared_ptr<Composition> composition, std::int64_t frame, double time, std::shared_ptr<RendererCache> cache);

    struct State : sturdel::Synchronized<State> {
        sturdel::Atomic<std::shared_ptr<Composition::Render>> render { nullptr, lock() };
    };
    State m_synchronized;
    ResultSignal::Pipe m_pipe;
    const std::shared_ptr<Composition> m_composition;
    const std::int64_t m_frame;
    const double m_time;
    const std::shared_ptr<RendererCache> m_cache;
};

}
