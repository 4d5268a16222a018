#include "Studio/Renderer/RendererRequestQueue.hpp"

#include "Sturdel/Once.hpp"

#include <algorithm>

namespace studio {

// One followed request; its handler runs once, when the request ends.
struct RendererRequestQueue::Observer {
    explicit Observer(std::shared_ptr<RendererRequest> request) : request(std::move(request)) { }

    void observe(std::function<void()> handler)
    {
        auto once = std::make_shared<sturdel::Once>();
        auto runOnce = [once, handler] { once->run(handler); };
        auto subscription = request->statusSignal().observeValues([runOnce](const Request::Status& status) {
            if (Request::isTerminated(status))
                runOnce();
        });
        if (subscription && Request::isProcessable(request->status()))
            disposable = bindle::autodispose(std::move(subscription));
        else
            runOnce();
    }

    const std::shared_ptr<RendererRequest> request;
    bindle::AutodisposablePtr disposable;
};

std::shared_ptr<RendererRequestQueue> RendererRequestQueue::make(std::optional<std::vector<std::shared_ptr<RendererRequest>>> requests)
{
    auto queue = std::shared_ptr<RendererRequestQueue>(new RendererRequestQueue());
    if (requests) {
        for (auto& request : *requests)
            queue->add(request);
    }
    return queue;
}

RendererRequestQueue::RendererRequestQueue()
    : m_pipe(RenderSignal::pipe())
{
}

std::vector<std::shared_ptr<RendererRequest>> RendererRequestQueue::requests() const
{
    std::vector<std::shared_ptr<RendererRequest>> result;
    for (auto& observer : m_synchronized.observers.get())
        result.push_back(observer->request);
    return result;
}

void RendererRequestQueue::add(const std::shared_ptr<RendererRequest>& request)
{
    auto observer = std::make_shared<Observer>(request);
    m_synchronized.observers.update([&](std::vector<std::shared_ptr<Observer>>& observers) {
        auto found = std::find_if(observers.begin(), observers.end(), [&](const auto& entry) { return entry->request == request; });
        if (found != observers.end())
            observers.erase(found);
        observers.push_back(observer);
    });
    std::weak_ptr<RendererRequestQueue> weakSelf = weak_from_this();
    std::weak_ptr<RendererRequest> weakRequest = request;
    observer->observe([weakSelf, weakRequest] {
        auto self = weakSelf.lock();
        auto request = weakRequest.lock();
        if (self && request)
            self->didTerminate(request);
    });
}

void RendererRequestQueue::remove(const std::shared_ptr<RendererRequest>& request)
{
    // The observer dies after the lock: its subscription ends then.
    std::shared_ptr<Observer> removed;
    m_synchronized.observers.update([&](std::vector<std::shared_ptr<Observer>>& observers) {
        auto found = std::find_if(observers.begin(), observers.end(), [&](const auto& entry) { return entry->request == request; });
        if (found != observers.end()) {
            removed = *found;
            observers.erase(found);
        }
    });
}

void RendererRequestQueue::clear()
{
    // The observers die after the lock: their subscriptions end then.
    [[maybe_unused]] auto old = m_synchronized.observers.swap({});
}

void RendererRequestQueue::didTerminate(const std::shared_ptr<RendererRequest>& request)
{
    std::vector<std::shared_ptr<Observer>> removed;
    if (auto render = request->render()) {
        m_synchronized.observers.update([&](std::vector<std::shared_ptr<Observer>>& observers) {
            auto found = std::find_if(observers.begin(), observers.end(), [&](const auto& entry) { return entry->request == request; });
            if (found != observers.end()) {
                removed.assign(observers.begin(), found + 1);
                observers.erase(observers.begin(), found + 1);
            }
        });
        m_pipe.input.send(render);
        return;
    }
    remove(request);
}

}
