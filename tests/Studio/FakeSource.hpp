#pragma once

#include "Studio/Studio/AudiovisualPreviewRequest.hpp"
#include "Studio/Studio/Audiovisual.hpp"
#include "Studio/Studio/RequestOperation.hpp"

#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Graphics/Image.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace studioTest {

// A transparent picture of the size, as a recipe.
inline platform::graphics::CIImage picture(int width, int height)
{
    return platform::graphics::CIImage::withImage(platform::graphics::Image::makeTransparent(width, height, nullptr));
}

// A frame source that answers at once, later on a thread of its own, or never,
// records what it was asked, and uses the base preview request.
class FakeSource final : public studio::Audiovisual {
public:
    enum class Answer { atOnce, later, never };

    static std::shared_ptr<FakeSource> make(double duration = 10, studio::Size size = studio::Size(64, 48), Answer answer = Answer::atOnce)
    {
        return std::shared_ptr<FakeSource>(new FakeSource(duration, size, answer));
    }

    ~FakeSource() override
    {
        for (auto& thread : m_threads)
            thread.join();
    }

    double duration() const override { return m_duration; }
    studio::Size size() const override { return m_size; }

    void image(double time, ImageCompletion completion) override
    {
        {
            std::lock_guard guard(m_mutex);
            m_asked.push_back(time);
        }
        const double reported = reportedTime ? reportedTime(time) : time;
        // Large sources answer with a small picture of their shape: the tests look at
        // times and sizes, and big clear rasters only cost time (under sanitizers most).
        const double shrink = std::max(1.0, m_size.width / 400);
        auto answer = time < 0 || time > m_duration ? std::nullopt
                                                    : std::optional(picture(int(m_size.width / shrink), int(m_size.height / shrink)));
        switch (m_answer) {
        case Answer::atOnce:
            completion(reported, answer);
            for (int extra = 1; extra < deliveries; ++extra)
                completion(reported, answer);
            break;
        case Answer::later: {
            std::lock_guard guard(m_mutex);
            m_threads.emplace_back([completion, reported, answer] { completion(reported, answer); });
            break;
        }
        case Answer::never:
            break;
        }
    }

    std::shared_ptr<studio::AudiovisualPreviewRequest> requestPreviewAt(std::vector<double> times, std::optional<petrin::Size> maximumSize) override
    {
        return studio::AudiovisualPreviewRequest::make(shared_from_this(), std::move(times), maximumSize);
    }

    bool queue(const std::shared_ptr<studio::AudiovisualPreviewRequest>& request) override
    {
        if (!request || request->audiovisual().get() != this || !request->isPending() || studio::holdsOperation(*m_queue, *request))
            return false;
        m_queue->addOperation(studio::RequestOperation::make(request));
        return true;
    }

    std::vector<double> asked() const
    {
        std::lock_guard guard(m_mutex);
        return m_asked;
    }

    const std::shared_ptr<platform::foundation::OperationQueue>& operationQueue() const { return m_queue; }

    // Test knobs, set before use.
    std::function<double(double)> reportedTime;
    int deliveries = 1;

private:
    FakeSource(double duration, studio::Size size, Answer answer)
        : m_duration(duration)
        , m_size(size)
        , m_answer(answer)
        , m_queue(platform::foundation::OperationQueue::make())
    {
    }

    const double m_duration;
    const studio::Size m_size;
    const Answer m_answer;
    std::shared_ptr<platform::foundation::OperationQueue> m_queue;
    mutable std::mutex m_mutex;
    std::vector<double> m_asked;
    std::vector<std::thread> m_threads;
};

}
