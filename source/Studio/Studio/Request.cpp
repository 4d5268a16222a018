#include "Studio/Studio/Request.hpp"

#include "Platform/Foundation/Semaphore.hpp"

namespace studio {

using platform::reactive::Unit;

Request::Request()
    : m_pipe(StatusSignal::pipe())
{
}

Request::Status Request::status() const
{
    return m_synchronized.status.get();
}

bool Request::isAllowed(Status from, Status to)
{
    switch (from) {
    case Status::pending:
        // Finished straight away: a result known when the request is made.
        return to == Status::processing || to == Status::finished || to == Status::cancelled;
    case Status::processing:
        return to == Status::finished || to == Status::cancelled;
    case Status::finished:
    case Status::cancelled:
        break;
    }
    return false;
}

bool Request::setStatus(Status status)
{
    // The check and the store are one compare-and-set: of two threads ending a
    // request at once only one wins and runs its hook, and a request cancelled
    // before its work began is never started.
    const bool changed = m_synchronized.status.update([status](Status& stored) {
        if (!isAllowed(stored, status))
            return false;
        stored = status;
        return true;
    });
    if (!changed)
        return false;
    if (status == Status::finished)
        didFinish();
    else if (status == Status::cancelled)
        didCancel();
    m_pipe.input.send(status);
    if (isTerminated(status))
        m_pipe.input.sendCompleted();
    return true;
}

void Request::cancel()
{
    setStatus(Status::cancelled);
}

std::shared_ptr<Request> Request::wait()
{
    // Shared with the handlers: the ending thread may still be inside `signal()`
    // when the waiter returns.
    auto semaphore = platform::foundation::Semaphore::make(0);
    // An observer attached after the end is interrupted at once, so both ends of
    // the signal let the wait go.
    auto observation = m_pipe.output.observe(platform::reactive::Handlers<Status, platform::reactive::NoError> {
        .completed = [semaphore] { semaphore->signal(); },
        .interrupted = [semaphore] { semaphore->signal(); },
    });
    if (observation)
        semaphore->wait();
    return shared_from_this();
}

Request::EventSignal Request::event(Status wanted) const
{
    return m_pipe.output.filter([wanted](Status status) { return status == wanted; }).map([](Status) { return Unit {}; });
}

Request::Reactive Request::reactive()
{
    auto self = shared_from_this();
    return Reactive {
        .status = bindle::PropertyProxy<Request, Status>::make(self, bindle::PropertyAccessor<Request, Status>::of(&Request::status, "status"), m_pipe.output),
        .didStart = event(Status::processing),
        .didFinish = event(Status::finished),
        .didCancel = event(Status::cancelled),
    };
}

}
