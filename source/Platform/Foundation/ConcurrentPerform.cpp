#include "Platform/Foundation/ConcurrentPerform.hpp"

#include "Platform/Foundation/ThreadPool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace platform::foundation {

namespace {

struct Work {
    const std::function<void(std::size_t)>* block = nullptr;
    std::size_t iterations = 0;
    std::atomic<std::size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
    std::exception_ptr error;

    // Takes iterations until none is left. `block` is only touched for an
    // iteration taken, and the caller waits for every one of those.
    void run()
    {
        for (;;) {
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= iterations)
                return;
            std::exception_ptr failure;
            try {
                (*block)(index);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard guard(mutex);
            if (failure && !error)
                error = failure;
            if (++done == iterations)
                finished.notify_all();
        }
    }
};

}

void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& block)
{
    if (iterations == 0)
        return;
    if (iterations == 1) {
        block(0);
        return;
    }
    auto work = std::make_shared<Work>();
    work->block = &block;
    work->iterations = iterations;
    auto pool = ThreadPool::shared();
    const std::size_t helpers = std::min(iterations - 1, pool->threadCount());
    for (std::size_t helper = 0; helper < helpers; ++helper)
        pool->post([work] { work->run(); });
    work->run();
    std::unique_lock guard(work->mutex);
    work->finished.wait(guard, [&] { return work->done == iterations; });
    if (work->error)
        std::rethrow_exception(work->error);
}

}
