#include "Studio/Renderer/RendererRequest.hpp"

#include "Studio/Renderer/RendererCache.hpp"
#include "Studio/Studio/Track.hpp"

#include "Platform/Foundation/Semaphore.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Geometry.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace studio {

using platform::graphics::AffineTransform;
using platform::graphics::CIImage;

std::shared_ptr<RendererRequest> RendererRequest::make(std::shared_ptr<Composition> composition, std::int64_t frame, double time,
    std::shared_ptr<RendererCache> cache, std::shared_ptr<Composition::Render> render)
{
    auto request = adopt(new RendererRequest(std::move(composition), frame, time, std::move(cache)));
    if (render) {
        request->m_synchronized.render.set(std::move(render));
        request->setStatus(Status::finished);
    }
    return request;
}

RendererRequest::RendererRequest(std::shared_ptr<Composition> composition, std::int64_t frame, double time, std::shared_ptr<RendererCache> cache)
    : m_pipe(ResultSignal::pipe())
    , m_composition(std::move(composition))
    , m_frame(frame)
    , m_time(time)
    , m_cache(std::move(cache))
{
}

void RendererRequest::didFinish()
{
    m_pipe.input.sendCompleted();
}

void RendererRequest::didCancel()
{
    m_pipe.input.sendInterrupted();
}

void RendererRequest::operate()
{
    if (m_cache) {
        if (auto cached = (*m_cache)[m_frame])
            m_synchronized.render.set(std::move(cached));
    }
    const auto tracks = m_composition->tracksAt(m_time);
    if (tracks.empty())
        return;

    // What the tracks report, guarded by a lock of this one rendering.
    struct Reports {
        std::mutex mutex;
        std::vector<std::pair<std::shared_ptr<Track>, std::shared_ptr<Track::Render>>> table;
        std::vector<std::shared_ptr<Track>> waiting;
        std::shared_ptr<platform::foundation::Semaphore> semaphore = platform::foundation::Semaphore::make(0);
    };
    auto reports = std::make_shared<Reports>();
    for (auto& track : tracks) {
        reports->table.emplace_back(track, nullptr);
        reports->waiting.push_back(track);
    }
    std::weak_ptr<Request> weakSelf = weak_from_this();
    for (auto& track : tracks) {
        const double scale = track->transform().time().scale;
        const double local = (m_time - track->time().start()) / scale;
        track->render(local, [reports, weakSelf, track](double, std::shared_ptr<Track::Render> render) {
            std::lock_guard guard(reports->mutex);
            auto self = weakSelf.lock();
            if (!self || self->isCancelled())
                return;
            auto found = std::find(reports->waiting.begin(), reports->waiting.end(), track);
            if (found == reports->waiting.end())
                return;
            reports->waiting.erase(found);
            if (render) {
                for (auto& entry : reports->table) {
                    if (entry.first == track) {
                        entry.second = std::move(render);
                        break;
                    }
                }
            }
            if (reports->waiting.empty())
                reports->semaphore->signal();
        });
    }
    const auto bound = std::chrono::duration<double>(double(tracks.size()) * 0.25 + 0.25);
    const bool answered = reports->semaphore->wait(std::chrono::duration_cast<std::chrono::nanoseconds>(bound));
    if (!answered || isCancelled())
        return;
    std::vector<std::shared_ptr<Track::Render>> renders;
    {
        std::lock_guard guard(reports->mutex);
        for (auto& entry : reports->table) {
            if (entry.second)
                renders.push_back(entry.second);
        }
    }
    auto render = merge(*m_composition, renders);
    if (!render)
        return;
    if (m_cache)
        m_cache->set(m_frame, render);
    m_synchronized.render.set(render);
    m_pipe.input.send(render);
}

std::shared_ptr<Composition::Render> RendererRequest::merge(const Composition& composition, const std::vector<std::shared_ptr<Track::Render>>& renders)
{
    if (renders.empty())
        return nullptr;
    const Size size = composition.size();
    CIImage canvas = CIImage::withColor(platform::graphics::Color {0, 0, 0, 0});
    for (auto& render : renders) {
        CIImage image = render->image;
        if (render->size) {
            const double factor = size.pixelDensity / render->size->pixelDensity;
            if (factor != 1)
                image = image.transformed(AffineTransform::scale(factor, factor));
        }
        if (render->transform)
            image = image.transformed(render->transform->image().matrix());
        canvas = image.composited(canvas);
    }
    canvas = canvas.cropped(platform::graphics::Rect {{0, 0}, {size.width * size.pixelDensity, size.height * size.pixelDensity}});
    return Composition::Render::make(std::move(canvas));
}

}
