#include "Platform/Foundation/ThreadPool.hpp"

#include "Platform/Foundation/QueuedBlock.hpp"
#include "Platform/Foundation/RingQueue.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace platform::foundation {

struct ThreadPool::State {
    std::mutex mutex;
    std::condition_variable wake;
    RingQueue<Block> blocks;
    bool stopping = false;
    std::vector<std::thread> workers;
    std::string label;
};

namespace {

// The state of the pool whose worker this thread is (compared, never dereferenced).
thread_local const void* tCurrentPool = nullptr;

}

std::shared_ptr<ThreadPool> ThreadPool::shared()
{
    // Leaked on purpose: blocks may still be running while static destructors
    // run at exit, and joining them there could hang the exit.
    static auto* pool = new std::shared_ptr<ThreadPool>(
        make(std::max<std::size_t>(8, 2 * std::max(1u, std::thread::hardware_concurrency())), "shared pool"));
    return *pool;
}

std::shared_ptr<ThreadPool> ThreadPool::make(std::size_t threadCount, std::string label)
{
    return std::shared_ptr<ThreadPool>(new ThreadPool(std::max<std::size_t>(1, threadCount), std::move(label)));
}

ThreadPool::ThreadPool(std::size_t threadCount, std::string label)
    : m_state(std::make_shared<State>())
{
    m_state->label = std::move(label);
    m_state->workers.reserve(threadCount);
    for (std::size_t index = 0; index < threadCount; ++index) {
        // Workers hold the state, not the pool, so dropping the pool ends them.
        m_state->workers.emplace_back([state = m_state, index] {
            std::string name = "tavro-pool-" + std::to_string(index);
            pthread_setname_np(pthread_self(), name.c_str());
            tCurrentPool = state.get();
            std::unique_lock guard(state->mutex);
            for (;;) {
                state->wake.wait(guard, [&] { return state->stopping || !state->blocks.empty(); });
                if (state->blocks.empty())
                    return;
                auto block = state->blocks.pop();
                guard.unlock();
                runQueuedBlock(state->label, block);
                block = nullptr;
                guard.lock();
            }
        });
    }
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard guard(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    for (auto& worker : m_state->workers) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
}

void ThreadPool::post(Block block)
{
    {
        std::lock_guard guard(m_state->mutex);
        m_state->blocks.push(std::move(block));
    }
    m_state->wake.notify_one();
}

const std::string& ThreadPool::label() const
{
    return m_state->label;
}

std::size_t ThreadPool::threadCount() const
{
    return m_state->workers.size();
}

bool ThreadPool::isWorkerThread() const
{
    return tCurrentPool == m_state.get();
}

}
