#include "Sturdel/Lock.hpp"

#include "Sturdel/Fatal.hpp"

namespace sturdel {

std::shared_ptr<Lock> Lock::make(bool isRecursive)
{
    return std::make_shared<Lock>(isRecursive);
}

Lock::Lock(bool isRecursive)
    : m_isRecursive(isRecursive)
    , m_mutex(new pthread_mutex_t())
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, isRecursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
    int status = pthread_mutex_init(m_mutex.get(), &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (status != 0)
        fatal("Lock could not create its mutex.");
}

Lock::~Lock() = default;

void Lock::MutexDeleter::operator()(pthread_mutex_t* mutex) const
{
    pthread_mutex_destroy(mutex);
    delete mutex;
}

}
