#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::foundation {
class OperationQueue;
class SerialQueue;
class ThreadPool;
}

namespace media {

// Something that runs a block later on threads of its own: a serial queue, a thread
// pool or an operation queue, through the adapters below. The block is kept after the
// call returns; ordering is the queue's.
class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(std::function<void()> block) = 0;

    static std::shared_ptr<Queue> of(std::shared_ptr<platform::foundation::SerialQueue> queue);
    static std::shared_ptr<Queue> of(std::shared_ptr<platform::foundation::ThreadPool> pool);
    static std::shared_ptr<Queue> of(std::shared_ptr<platform::foundation::OperationQueue> queue);
    // Each block on a new thread of its own named `label`: for loops that wait or sleep
    // for their whole run, which would otherwise hold a worker of the shared pool.
    static std::shared_ptr<Queue> ownThread(std::string label);
};

}
