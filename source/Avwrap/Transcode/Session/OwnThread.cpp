#include "Avwrap/Transcode/Session/OwnThread.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace quillex {

namespace {

struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t count = 0;
};

// Never destroyed: a thread may end while the process's statics go.
Running& running()
{
    static auto* shared = new Running;
    return *shared;
}

}

void runOnOwnThread(const std::string& label, std::function<void()> block)
{
    auto& state = running();
    {
        std::lock_guard lock(state.mutex);
        ++state.count;
    }
    try {
        std::thread([name = label.substr(0, 15), block = std::move(block), &state]() mutable {
            pthread_setname_np(pthread_self(), name.c_str());
            block();
            // Released here, on this thread, before it ends: what the block held may be
            // the last reference to a session.
            block = nullptr;
            std::lock_guard lock(state.mutex);
            if (--state.count == 0)
                state.ended.notify_all();
        }).detach();
    } catch (...) {
        std::lock_guard lock(state.mutex);
        --state.count;
        throw;
    }
}

std::size_t runningOwnThreadCount()
{
    auto& state = running();
    std::lock_guard lock(state.mutex);
    return state.count;
}

bool waitUntilOwnThreadsEnd(std::chrono::milliseconds timeout)
{
    auto& state = running();
    std::unique_lock lock(state.mutex);
    return state.ended.wait_for(lock, timeout, [&] { return state.count == 0; });
}

}
