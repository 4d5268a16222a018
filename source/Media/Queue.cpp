#include "Media/Queue.hpp"

#include "Avwrap/Transcode/Session/OwnThread.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/ThreadPool.hpp"

namespace media {

namespace {

class SerialQueueAdapter final : public Queue {
public:
    explicit SerialQueueAdapter(std::shared_ptr<platform::foundation::SerialQueue> queue) : m_queue(std::move(queue)) { }
    void async(std::function<void()> block) override { m_queue->async(std::move(block)); }

private:
    std::shared_ptr<platform::foundation::SerialQueue> m_queue;
};

class ThreadPoolAdapter final : public Queue {
public:
    explicit ThreadPoolAdapter(std::shared_ptr<platform::foundation::ThreadPool> pool) : m_pool(std::move(pool)) { }
    void async(std::function<void()> block) override { m_pool->post(std::move(block)); }

private:
    std::shared_ptr<platform::foundation::ThreadPool> m_pool;
};

class OperationQueueAdapter final : public Queue {
public:
    explicit OperationQueueAdapter(std::shared_ptr<platform::foundation::OperationQueue> queue) : m_queue(std::move(queue)) { }
    void async(std::function<void()> block) override { m_queue->addOperation(std::move(block)); }

private:
    std::shared_ptr<platform::foundation::OperationQueue> m_queue;
};

class OwnThreadQueue final : public Queue {
public:
    explicit OwnThreadQueue(std::string label) : m_label(std::move(label)) { }
    void async(std::function<void()> block) override { quillex::runOnOwnThread(m_label, std::move(block)); }

private:
    std::string m_label;
};

}

std::shared_ptr<Queue> Queue::of(std::shared_ptr<platform::foundation::SerialQueue> queue)
{
    return std::make_shared<SerialQueueAdapter>(std::move(queue));
}

std::shared_ptr<Queue> Queue::of(std::shared_ptr<platform::foundation::ThreadPool> pool)
{
    return std::make_shared<ThreadPoolAdapter>(std::move(pool));
}

std::shared_ptr<Queue> Queue::of(std::shared_ptr<platform::foundation::OperationQueue> queue)
{
    return std::make_shared<OperationQueueAdapter>(std::move(queue));
}

}

namespace media {

std::shared_ptr<Queue> Queue::ownThread(std::string label)
{
    return std::make_shared<OwnThreadQueue>(std::move(label));
}

}
