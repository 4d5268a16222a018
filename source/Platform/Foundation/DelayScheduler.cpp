#include "Platform/Foundation/DelayScheduler.hpp"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <pthread.h>

namespace platform::foundation {

struct DelayScheduler::State {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable wake;
    // Keyed by deadline, then by arrival, so equal deadlines keep their order.
    std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> blocks;
    std::uint64_t nextSequence = 0;
};

DelayScheduler& DelayScheduler::shared()
{
    // Leaked on purpose, with its thread: it may hold blocks at exit.
    static auto* scheduler = new DelayScheduler();
    return *scheduler;
}

DelayScheduler::DelayScheduler()
    : m_state(new State())
{
    std::thread([state = m_state] {
        pthread_setname_np(pthread_self(), "tavro-delay");
        std::unique_lock guard(state->mutex);
        for (;;) {
            if (state->blocks.empty()) {
                state->wake.wait(guard);
                continue;
            }
            auto first = state->blocks.begin();
            if (State::Clock::now() < first->first.first) {
                state->wake.wait_until(guard, first->first.first);
                continue;
            }
            auto block = std::move(first->second);
            state->blocks.erase(first);
            guard.unlock();
            block();
            block = nullptr;
            guard.lock();
        }
    }).detach();
}

void DelayScheduler::schedule(std::chrono::nanoseconds delay, std::function<void()> block)
{
    auto deadline = State::Clock::now() + std::max(delay, std::chrono::nanoseconds::zero());
    {
        std::lock_guard guard(m_state->mutex);
        m_state->blocks.emplace(std::make_pair(deadline, m_state->nextSequence++), std::move(block));
    }
    m_state->wake.notify_one();
}

}
