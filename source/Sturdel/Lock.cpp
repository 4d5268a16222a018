#include "Sturdel/Lock.hpp"

#include "Sturdel/Fatal.hpp"

#include <mutex>

namespace sturdel {

class Lock::Primitive {
public:
    virtual ~Primitive() = default;
    virtual bool tryLock() { fatal("Primitive.tryLock() must be overridden."); }
    virtual void lock() { fatal("Primitive.lock() must be overridden."); }
    virtual void unlock() { fatal("Primitive.unlock() must be overridden."); }
};

// std::mutex is a plain pthread mutex here: one platform call per operation, no allocation.
class Lock::MutexPrimitive final : public Lock::Primitive {
public:
    bool tryLock() override { return m_mutex.try_lock(); }
    void lock() override { m_mutex.lock(); }
    void unlock() override { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

class Lock::RecursiveMutexPrimitive final : public Lock::Primitive {
public:
    bool tryLock() override { return m_mutex.try_lock(); }
    void lock() override { m_mutex.lock(); }
    void unlock() override { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

std::shared_ptr<Lock> Lock::make(bool isRecursive)
{
    return std::make_shared<Lock>(isRecursive);
}

Lock::Lock(bool isRecursive)
    : m_isRecursive(isRecursive)
{
    if (isRecursive)
        m_primitive = std::make_unique<RecursiveMutexPrimitive>();
    else
        m_primitive = std::make_unique<MutexPrimitive>();
}

Lock::~Lock() = default;

bool Lock::lock(bool flag)
{
    if (flag)
        m_primitive->lock();
    return flag;
}

bool Lock::unlock(bool flag)
{
    if (flag)
        m_primitive->unlock();
    return flag;
}

bool Lock::unlock(bool* flag)
{
    if (*flag) {
        m_primitive->unlock();
        *flag = false;
    }
    return false;
}

bool Lock::tryLock(bool flag)
{
    return flag && m_primitive->tryLock();
}

}
