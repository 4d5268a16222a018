#pragma once

#include "Platform/Foundation/Block.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace platform::foundation {

// A fixed set of worker threads taking blocks from one first-in, first-out list.
// `post` may be called from any thread, including the pool's own; the list is
// guarded by the pool's mutex. Serial queues run on top of a pool, so a thousand
// queues share these threads instead of owning one each.
class ThreadPool {
public:
    // The process-wide pool: twice the processors, at least eight, so that a few
    // blocks waiting on one another cannot starve the rest. Never destroyed.
    static std::shared_ptr<ThreadPool> shared();
    // `label` names the pool where a block that throws stops the process.
    static std::shared_ptr<ThreadPool> make(std::size_t threadCount, std::string label = "thread pool");

    // Runs what was already posted, then joins the workers (detaching the calling
    // worker when the last reference is dropped on one of them).
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // A block of up to `Block::inlineSize` bytes is posted without allocating once
    // the pool's list has reached its working depth.
    void post(Block block);
    std::size_t threadCount() const;
    const std::string& label() const;

    // True on one of this pool's workers.
    bool isWorkerThread() const;

private:
    ThreadPool(std::size_t threadCount, std::string label);

    struct State;
    std::shared_ptr<State> m_state;
};

}
